#include "settings/key_file_source.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "app_identity.hpp"
#include "util/file_descriptor.hpp"
#include "util/os_error.hpp"

namespace korvane {

namespace {

constexpr std::string_view kFolderName = kAppIdentifier;
constexpr const char* kFileName = "api-key.key";

std::string file_error(const std::filesystem::path& path, int errnum) {
    return "key file " + path.string() + ": " + os_error_text(errnum);
}

// std::nullopt when the file does not exist.
Result<std::optional<UserKey>> read_key_file(const std::filesystem::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::optional<UserKey>();
        return fail(file_error(path, errno));
    }
    UserKey key{};
    std::size_t total = 0;
    // Read one byte more than a key so that a longer file is seen as such.
    unsigned char extra = 0;
    for (;;) {
        unsigned char* const into = total < key.size() ? key.data() + total : &extra;
        const std::size_t room = total < key.size() ? key.size() - total : 1;
        const ssize_t n = ::read(fd.get(), into, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(file_error(path, errno));
        }
        if (n == 0) break;
        total += std::size_t(n);
        if (total > key.size()) break;
    }
    if (total != key.size()) {
        return fail("key file " + path.string() + " is damaged: it does not hold a 32-byte key");
    }
    return std::optional<UserKey>(key);
}

// Creates each missing folder with mode 0700; existing folders are left as they are.
Status make_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail("key folder " + partial.string() + ": " + os_error_text(errno));
        }
    }
    return success();
}

// Writes the key to a private temporary sibling, then links it into place, which fails when the
// file appeared meanwhile (another instance): the key on disk is then the one to use.
Result<bool> create_key_file(const std::filesystem::path& path, const UserKey& key) {
    const std::filesystem::path temp_path =
        path.string() + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temp_path.c_str());  // a leftover of a crashed attempt by a process of this id
    {
        FileDescriptor fd(
            ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) return fail(file_error(temp_path, errno));
        if (const int errnum = write_all(fd.get(), key.data(), key.size()); errnum != 0) {
            ::unlink(temp_path.c_str());
            return fail(file_error(temp_path, errnum));
        }
        if (::fsync(fd.get()) != 0 || fd.close_now() != 0) {
            const int errnum = errno;
            ::unlink(temp_path.c_str());
            return fail(file_error(temp_path, errnum));
        }
    }
    const int linked = ::link(temp_path.c_str(), path.c_str());
    const int link_errno = errno;
    ::unlink(temp_path.c_str());
    if (linked != 0) {
        if (link_errno == EEXIST) return false;
        return fail(file_error(path, link_errno));
    }
    sync_folder(path.parent_path());  // best effort: the file itself is in place
    return true;
}

}  // namespace

KeyFileSource::KeyFileSource(const std::filesystem::path& config_home)
    : path_(config_home / kFolderName / kFileName) {}

Result<UserKey> KeyFileSource::get_or_create() {
    const std::lock_guard<std::mutex> hold(mutex_);
    auto existing = read_key_file(path_);
    if (!existing) return fail(existing.error());
    if (*existing) return **existing;

    const auto key = make_random_user_key();
    if (!key) return fail(key.error());
    if (auto folders = make_private_folders(path_.parent_path()); !folders) {
        return fail(folders.error());
    }
    const auto created = create_key_file(path_, *key);
    if (!created) return fail(created.error());
    if (*created) return *key;

    // Another process created it first: use its key.
    auto theirs = read_key_file(path_);
    if (!theirs) return fail(theirs.error());
    if (!*theirs) return fail("key file " + path_.string() + " vanished while it was created");
    return **theirs;
}

StoredKeys KeyFileSource::stored_keys() {
    const std::lock_guard<std::mutex> hold(mutex_);
    auto existing = read_key_file(path_);
    if (!existing) return {{}, existing.error()};
    if (!*existing) return {};
    return {{**existing}, {}};
}

}  // namespace korvane
