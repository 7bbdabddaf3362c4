#pragma once
// Folders and files that only their owner may read: the data folder and the database hold the whole
// clipboard history.

#include <filesystem>

#include "util/result.hpp"

namespace korvane {

// Creates `folder` with mode 0700 (missing parents as usual). An existing folder that belongs to this
// user loses every permission of group and others; one that belongs to someone else is left as it is.
// Errors are os_error_text forms.
Status make_private_folder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 when it is missing, so that a program opening it afterwards
// finds it private (SQLite gives its -wal and -shm files the database's mode). An existing file of
// this user loses every permission of group and others.
Status make_private_file(const std::filesystem::path& file);

// The same for a file that may exist: a missing one is left missing.
Status tighten_private_file(const std::filesystem::path& file);

}  // namespace korvane
