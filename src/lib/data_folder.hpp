#pragma once
// Where the program keeps its database, settings and window geometry.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/known_folders.hpp"

namespace korvane {

inline constexpr std::string_view kAppIdentifier = "com.korvane.desktop";

// The per-user data folder joined with the program's identifier; nothing when the desktop does not
// know the data folder.
inline std::optional<std::filesystem::path> app_data_folder(const KnownFolders& folders) {
    auto home = folders.data_home();
    if (!home) return std::nullopt;
    return *home / kAppIdentifier;
}

}  // namespace korvane
