#include "util/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/file_descriptor.hpp"
#include "util/os_error.hpp"

namespace korvane {

namespace {

// Writes and flushes the new text into the open temporary file, giving it the mode the target keeps.
Status fill_temporary(int fd, std::string_view text, const struct stat* replaced, unsigned widest_mode) {
    if (replaced != nullptr && ::fchmod(fd, replaced->st_mode & 07777 & widest_mode) != 0) {
        return fail(os_error_text(errno));
    }
    if (const int errnum = write_all(fd, text.data(), text.size()); errnum != 0) return fail(os_error_text(errnum));
    if (::fsync(fd) != 0) return fail(os_error_text(errno));
    return success();
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& path, const std::filesystem::path& temp_path,
                               std::string_view text, unsigned widest_mode) {
    struct stat target {};
    const bool replacing = ::stat(path.c_str(), &target) == 0;
    // A temporary file left by an earlier run would keep its own mode; a fresh one takes the umask.
    if (::unlink(temp_path.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
    FileDescriptor fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, widest_mode));
    if (fd.get() < 0) return fail(os_error_text(errno));

    Status written = fill_temporary(fd.get(), text, replacing ? &target : nullptr, widest_mode);
    if (written && fd.close_now() != 0) written = fail(os_error_text(errno));
    if (written && ::rename(temp_path.c_str(), path.c_str()) != 0) written = fail(os_error_text(errno));
    if (!written) {
        // A half-written or empty temporary file is of no use to anyone (a full disk leaves them).
        ::unlink(temp_path.c_str());
        return written;
    }
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    sync_folder(folder);  // best effort: the rename itself has succeeded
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
