#pragma once
// An owned POSIX file descriptor and the write and flush steps the file writers share.

#include <cstddef>
#include <filesystem>

namespace korvane {

// Closes the descriptor it owns when it goes; a negative descriptor (a failed open) owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, so that a failing close can be reported; answers close()'s result. The descriptor
    // is given up either way.
    int close_now();

private:
    int fd_;
};

// Writes all `size` bytes, resuming after interruptions and short writes. Answers 0, or the errno of
// the failed write.
int write_all(int fd, const void* data, std::size_t size);

// Flushes a folder's entries (a new or renamed file in it) to disk. Best effort: by the time this
// runs the file itself is in place, so a failure is not reported.
void sync_folder(const std::filesystem::path& folder);

}  // namespace korvane
