#pragma once
// Replacing a file so that readers see either the old or the new complete text: write a temporary
// sibling, flush it to disk, rename it over the target, flush the folder.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

// Writes `text` to `temp_path` (created or truncated with `mode`), then renames it onto `path`.
// Errors are os_error_text forms; on a failed rename the temporary file is left behind.
Status replace_file_atomically(const std::filesystem::path& path,
                               const std::filesystem::path& temp_path, std::string_view text,
                               unsigned mode = 0644);

// Reads a whole file; std::nullopt-like failure as an error text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace korvane
