/*
 * Manages the log-on autostart entry for one executable. enable writes the entry for the program
 * fixed at construction, disable removes it, and is_enabled checks that it exists. Each call looks
 * up the config folder again, so none depends on an earlier one.
 */
#include "shell/logic/xdg_autostart.hpp"

#include <system_error>

#include "shell/logic/autostart_entry.hpp"
#include "util/atomic_file.hpp"
#include "util/os_error.hpp"

namespace korvane::shell {

// For instance "/opt/app/bin/run (deleted)" gives "/opt/app/bin/run"; a link without the mark is
// returned unchanged.
std::filesystem::path program_path_from_link(std::string_view link) {
    constexpr std::string_view deleted_mark = " (deleted)";
    if (link.ends_with(deleted_mark)) link.remove_suffix(deleted_mark.size());
    return std::filesystem::path(link);
}

std::filesystem::path running_program() {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, so a /proc that cannot be read
    // yields an empty path.
    const std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program_path_from_link(link.native());
}

Status XdgAutostart::enable() {
    const auto config = folders_.config_home();
    if (!config) return fail("unknown path");
    std::error_code ec;
    if (program_.empty()) return fail("cannot find the running program (/proc/self/exe)");
    const std::filesystem::path entry = autostart_entry_path(*config);
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec) return fail(os_error_text(ec));
    // Written whole and renamed into place, so the desktop never reads half an entry.
    return replace_file_atomically(entry, entry.string() + ".tmp", autostart_entry_text(program_), 0644);
}

Status XdgAutostart::disable() {
    const auto config = folders_.config_home();
    if (!config) return fail("unknown path");
    std::error_code ec;
    // remove reports no error when the entry is absent, so disabling twice succeeds.
    std::filesystem::remove(autostart_entry_path(*config), ec);
    if (ec) return fail(os_error_text(ec));
    return success();
}

bool XdgAutostart::is_enabled() {
    const auto config = folders_.config_home();
    std::error_code ec;
    // An error while checking counts as not enabled.
    return config && std::filesystem::exists(autostart_entry_path(*config), ec);
}

}  // namespace korvane::shell
