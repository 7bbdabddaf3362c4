#pragma once
// Replacing a file so that readers see either the old or the new complete text: write a temporary
// sibling, flush it to disk, rename it over the target, flush the folder.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

// Writes `text` to `temp_path` (a leftover file of that name is replaced), then renames it onto `path`.
// A file that is replaced keeps its mode, limited to `widest_mode`; a new file gets `widest_mode` less
// the process's umask. On a failure the temporary file is removed and the target stays as it was.
// Errors are os_error_text forms.
Status replace_file_atomically(const std::filesystem::path& path, const std::filesystem::path& temp_path,
                               std::string_view text, unsigned widest_mode = 0666);

// Reads a whole file; std::nullopt-like failure as an error text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace korvane
