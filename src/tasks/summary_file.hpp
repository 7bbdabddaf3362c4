#pragma once
// The Markdown file of a summary: "{key}.md" in its folder, replaced whole.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

// Creates `folder` with its missing parents, then writes `content` (UTF-8, nothing added) to a
// temporary sibling and renames it over "{key}.md", so that a reader, a failed write or a second job
// writing the same key never leaves a mixed or cut file. Gives the file's path, or the I/O error text.
Result<std::filesystem::path> write_summary_file(const std::filesystem::path& folder, std::string_view key,
                                                 std::string_view content);

// A path as text for the database and the page: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace korvane
