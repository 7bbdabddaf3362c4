#pragma once
// Start at log-on through the XDG autostart folder: the entry
// <config folder>/autostart/com.korvane.desktop.desktop starts this very executable.

#include <filesystem>
#include <string_view>

#include "platform/autostart.hpp"
#include "platform/known_folders.hpp"

namespace korvane::shell {

// The executable a link of /proc names. Once the file was replaced or removed while running (a
// package upgrade), the kernel adds " (deleted)" to the link; the path without it is where the new
// file is.
std::filesystem::path program_path_from_link(std::string_view link);

// The running executable as it was found at the call; empty when /proc cannot say.
std::filesystem::path running_program();

class XdgAutostart final : public Autostart {
public:
    // `program` is the executable the entry starts; by default the running one, resolved here,
    // that is at start-up.
    explicit XdgAutostart(const KnownFolders& folders, std::filesystem::path program = {})
        : folders_(folders), program_(program.empty() ? running_program() : std::move(program)) {}
    Status enable() override;
    Status disable() override;
    bool is_enabled() override;

private:
    const KnownFolders& folders_;
    std::filesystem::path program_;
};

}  // namespace korvane::shell
