/*
 * Creates or narrows folders and files so that group and others lose all access, but only for
 * paths owned by the effective user. Folders go through mkdir, stat and chmod by path. Files are
 * opened read-only, and created with 0600 when asked, then checked and narrowed through that same
 * descriptor with fstat and fchmod. Every failure comes back as os_error_text of errno.
 */
#include "util/private_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "util/file_descriptor.hpp"
#include "util/os_error.hpp"

namespace korvane {

namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

bool needs_tightening(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & kOthersBits) != 0;
}

Status tighten_open_file(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(os_error_text(errno));
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode; e.g. 0644 becomes 0600.
    if (needs_tightening(info) && ::fchmod(fd, info.st_mode & 07777 & ~kOthersBits) != 0) {
        return fail(os_error_text(errno));
    }
    return success();
}

// Opening without write access is enough to create the file and to change its mode, and it works on a
// database file that was made read-only on purpose.
Status open_and_tighten(const std::filesystem::path& file, int flags) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | flags, 0600));
    if (fd.get() < 0) {
        // This applies only when not creating: a missing file counts as success. With O_CREAT,
        // ENOENT still means failure and is reported.
        if (errno == ENOENT && (flags & O_CREAT) == 0) return success();
        return fail(os_error_text(errno));
    }
    return tighten_open_file(fd.get());
}

}  // namespace

Status make_private_folder(const std::filesystem::path& folder) {
    if (folder.has_parent_path()) {
        std::error_code created;
        std::filesystem::create_directories(folder.parent_path(), created);
        if (created) return fail(os_error_text(created));
    }
    if (::mkdir(folder.c_str(), 0700) == 0) return success();
    // EEXIST may come from a non-folder of that name, so stat checks it is a folder before any
    // mode change.
    if (errno != EEXIST) return fail(os_error_text(errno));
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return fail(os_error_text(errno));
    if (!S_ISDIR(info.st_mode)) return fail(os_error_text(ENOTDIR));
    if (needs_tightening(info) && ::chmod(folder.c_str(), info.st_mode & 07777 & ~kOthersBits) != 0) {
        return fail(os_error_text(errno));
    }
    return success();
}

Status make_private_file(const std::filesystem::path& file) { return open_and_tighten(file, O_CREAT); }

Status tighten_private_file(const std::filesystem::path& file) { return open_and_tighten(file, 0); }

}  // namespace korvane
