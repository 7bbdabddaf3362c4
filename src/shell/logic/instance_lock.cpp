/*
 * Takes the single-instance lock. It makes the folder when it is missing, opens or creates the
 * lock file with owner-only access, and asks flock for an exclusive lock without waiting. The
 * descriptor moves into the holder only once the lock is held.
 */
#include "shell/logic/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "util/os_error.hpp"

namespace korvane::shell {

Result<InstanceLock::Outcome> InstanceLock::take(const std::filesystem::path& file, InstanceLock& holder) {
    std::error_code ec;
    // The folder is made and restricted to its owner only when it does not exist yet; an existing
    // folder keeps its permissions.
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return fail(os_error_text(ec));
        // The data folder is private to its user.
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, ec);
    }
    auto fd = std::make_unique<FileDescriptor>(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd->get() < 0) return fail(os_error_text(errno));
    // Never waits: EWOULDBLOCK means another process holds the lock, which is reported as an
    // outcome rather than an error, and an interrupted call is retried.
    while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Outcome::HeldElsewhere;
        return fail(os_error_text(errno));
    }
    holder.fd_ = std::move(fd);
    return Outcome::Taken;
}

}  // namespace korvane::shell
