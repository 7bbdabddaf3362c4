#pragma once
#include "platform/known_folders.hpp"

namespace korvane {

// XDG folders through GLib: ~/.local/share, ~/.config, the Documents folder of user-dirs.dirs.
class XdgFolders final : public KnownFolders {
public:
    std::optional<std::filesystem::path> data_home() const override;
    std::optional<std::filesystem::path> config_home() const override;
    std::optional<std::filesystem::path> documents() const override;
    std::optional<std::filesystem::path> home() const override;
};

}  // namespace korvane
