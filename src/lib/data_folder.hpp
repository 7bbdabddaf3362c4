#pragma once
// Where the program keeps its database, settings and window geometry.

#include <filesystem>
#include <optional>
#include <string_view>

#include "app_identity.hpp"
#include "platform/known_folders.hpp"

namespace korvane {


// The per-user data folder joined with the program's identifier; nothing when the desktop does not
// know the data folder.
inline std::optional<std::filesystem::path> app_data_folder(const KnownFolders& folders) {
    auto home = folders.data_home();
    if (!home) return std::nullopt;
    return *home / kAppIdentifier;
}

}  // namespace korvane
