/*
 * Answers user folder lookups through GLib and accepts only absolute paths; a null or relative
 * answer becomes nullopt rather than a path.
 */
#include "linux/xdg_folders.hpp"

#include <glib.h>

namespace korvane {

namespace {

std::optional<std::filesystem::path> absolute_or_none(const char* path) {
    // The null test must come first, since path[0] is read next; for example, "" or "docs" gives
    // nullopt, and "/home/u" is kept.
    if (path == nullptr || path[0] != '/') return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> XdgFolders::data_home() const {
    return absolute_or_none(g_get_user_data_dir());
}

std::optional<std::filesystem::path> XdgFolders::config_home() const {
    return absolute_or_none(g_get_user_config_dir());
}

std::optional<std::filesystem::path> XdgFolders::documents() const {
    return absolute_or_none(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
}

std::optional<std::filesystem::path> XdgFolders::home() const {
    return absolute_or_none(g_get_home_dir());
}

}  // namespace korvane
