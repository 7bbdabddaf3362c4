#include "util/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/file_descriptor.hpp"
#include "util/os_error.hpp"

namespace korvane {

Status replace_file_atomically(const std::filesystem::path& path,
                               const std::filesystem::path& temp_path, std::string_view text,
                               unsigned mode) {
    {
        FileDescriptor fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (fd.get() < 0) return fail(os_error_text(errno));
        // A reused temporary file keeps its old mode; make it the one asked for.
        if (::fchmod(fd.get(), mode) != 0) return fail(os_error_text(errno));
        if (const int errnum = write_all(fd.get(), text.data(), text.size()); errnum != 0) {
            return fail(os_error_text(errnum));
        }
        if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
        if (fd.close_now() != 0) return fail(os_error_text(errno));
    }
    if (::rename(temp_path.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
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
