/*
 * Owns a POSIX descriptor, closing it on destruction or earlier through close_now, and gives the
 * file writers a loop that finishes partial writes and a best-effort folder flush.
 */
#include "util/file_descriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace korvane {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// fd_ becomes -1 before close runs, so the destructor never closes it again, even after a failed
// close.
int FileDescriptor::close_now() { return ::close(std::exchange(fd_, -1)); }

int write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A short write advances by the bytes taken and asks again for the rest.
        written += std::size_t(n);
    }
    return 0;
}

void sync_folder(const std::filesystem::path& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace korvane
