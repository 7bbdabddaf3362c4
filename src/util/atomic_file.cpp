#include "util/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "util/os_error.hpp"

namespace korvane {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now so that a failing close is reported.
    int release_and_close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

Status write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        text.remove_prefix(std::size_t(n));
    }
    return success();
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& path,
                               const std::filesystem::path& temp_path, std::string_view text,
                               unsigned mode) {
    {
        FileDescriptor fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (fd.get() < 0) return fail(os_error_text(errno));
        // A reused temporary file keeps its old mode; make it the one asked for.
        if (::fchmod(fd.get(), mode) != 0) return fail(os_error_text(errno));
        if (auto written = write_all(fd.get(), text); !written) return written;
        if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
        if (fd.release_and_close() != 0) return fail(os_error_text(errno));
    }
    if (::rename(temp_path.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());  // best effort: the rename itself has succeeded
    return success();
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(os_error_text(errno));
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) break;
        text.append(buf, std::size_t(n));
    }
    return text;
}

}  // namespace korvane
