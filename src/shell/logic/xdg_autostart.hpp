#pragma once
// Start at log-on through the XDG autostart folder: the entry
// <config folder>/autostart/com.korvane.desktop.desktop starts this very executable.

#include <filesystem>

#include "platform/autostart.hpp"
#include "platform/known_folders.hpp"

namespace korvane::shell {

class XdgAutostart final : public Autostart {
public:
    // `program` is the executable the entry starts; by default the running one.
    explicit XdgAutostart(const KnownFolders& folders, std::filesystem::path program = {})
        : folders_(folders), program_(std::move(program)) {}
    Status enable() override;
    Status disable() override;
    bool is_enabled() override;

private:
    const KnownFolders& folders_;
    std::filesystem::path program_;
};

}  // namespace korvane::shell
