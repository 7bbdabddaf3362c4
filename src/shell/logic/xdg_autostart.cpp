#include "shell/logic/xdg_autostart.hpp"

#include <system_error>

#include "shell/logic/autostart_entry.hpp"
#include "util/atomic_file.hpp"
#include "util/os_error.hpp"

namespace korvane::shell {

Status XdgAutostart::enable() {
    const auto config = folders_.config_home();
    if (!config) return fail("unknown path");
    std::error_code ec;
    std::filesystem::path program = program_;
    if (program.empty()) {
        program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return fail(os_error_text(ec));
    }
    const std::filesystem::path entry = autostart_entry_path(*config);
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec) return fail(os_error_text(ec));
    // Written whole and renamed into place, so the desktop never reads half an entry.
    return replace_file_atomically(entry, entry.string() + ".tmp", autostart_entry_text(program), 0644);
}

Status XdgAutostart::disable() {
    const auto config = folders_.config_home();
    if (!config) return fail("unknown path");
    std::error_code ec;
    std::filesystem::remove(autostart_entry_path(*config), ec);
    if (ec) return fail(os_error_text(ec));
    return success();
}

bool XdgAutostart::is_enabled() {
    const auto config = folders_.config_home();
    std::error_code ec;
    return config && std::filesystem::exists(autostart_entry_path(*config), ec);
}

}  // namespace korvane::shell
