#pragma once
// Sets the process's file creation mask for one test and puts the previous one back.

#include <sys/stat.h>

#include <filesystem>

namespace korvane::testing {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// The permission bits of a file or folder (following a symbolic link), or -1 when it is missing.
inline int permissions_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

}  // namespace korvane::testing
