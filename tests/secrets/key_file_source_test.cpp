/*
 * Tests KeyFileSource, which keeps one 32-byte key in a file below the config folder it is given.
 * The first get_or_create creates the folder and the file with owner-only modes, and later calls
 * or new objects read the same key back. Reading never creates anything, a file of any other size
 * is refused and left as it is, and OS errors reach the caller with their number.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "settings/key_file_source.hpp"
#include "support/test_support.hpp"
#include "util/atomic_file.hpp"

namespace korvane {
namespace {

using testing::TempDir;

// Masking with 07777 keeps the setuid, setgid and sticky bits, so a stray special bit also fails
// the 0600/0700 checks. If stat fails, the failure is recorded and the zeroed struct gives 0.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Parent folders are created first so a test can plant a file where the source will look before
// the source has made anything.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(KeyFileSource, CreatesAPrivateFileOnceAndReusesIt) {
    const TempDir config;
    // With the umask at 0, the 0600 and 0700 modes can only come from the source itself. The mask
    // is restored before the ASSERT, which could otherwise return early and leave it at 0.
    const auto saved_umask = ::umask(0);  // the modes must not depend on the umask being strict
    KeyFileSource source(config.path() / "nested-config");
    const auto created = source.get_or_create();
    ::umask(saved_umask);
    ASSERT_TRUE(created.ok()) << created.error();

    // The key file sits two folder levels below the path given to the constructor.
    const auto file = config.path() / "nested-config" / "com.korvane.desktop" / "api-key.key";
    EXPECT_EQ(source.path(), file);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    EXPECT_EQ(std::filesystem::file_size(file), 32u);
    // Only the key file is left behind, no temporary sibling.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    // The same key comes back from a second call, from a fresh object reading the file, and from
    // stored_keys.
    EXPECT_EQ(source.get_or_create().value(), *created);
    KeyFileSource later(config.path() / "nested-config");
    EXPECT_EQ(later.get_or_create().value(), *created);
    EXPECT_EQ(later.stored_keys().keys, std::vector<UserKey>{*created});
}

// Two empty config folders end with different keys, so a key is made fresh for each folder and is
// not a fixed value.
TEST(KeyFileSource, DifferentUsersGetDifferentKeys) {
    const TempDir first_config;
    const TempDir second_config;
    EXPECT_NE(KeyFileSource(first_config.path()).get_or_create().value(),
              KeyFileSource(second_config.path()).get_or_create().value());
}

TEST(KeyFileSource, ReadingAMissingFileFindsNoKeyAndCreatesNothing) {
    const TempDir config;
    KeyFileSource source(config.path());
    const StoredKeys keys = source.stored_keys();
    EXPECT_EQ(keys.unavailable, "");
    EXPECT_TRUE(keys.keys.empty());
    EXPECT_FALSE(std::filesystem::exists(source.path()));
    EXPECT_FALSE(std::filesystem::exists(source.path().parent_path()));
}

// Sizes around 32 and double it are all refused. The error names the file, a read reports it
// unavailable, and the bytes stay untouched; in particular an empty file is not replaced by a new
// key.
TEST(KeyFileSource, RefusesAFileOfTheWrongSizeAndLeavesItAlone) {
    for (const std::size_t size : {0u, 1u, 31u, 33u, 64u}) {
        const TempDir config;
        KeyFileSource source(config.path());
        const std::string content(size, 'k');
        write_bytes(source.path(), content);

        const auto created = source.get_or_create();
        ASSERT_FALSE(created.ok()) << size;
        EXPECT_NE(created.error().find(source.path().string()), std::string::npos) << created.error();
        EXPECT_NE(source.stored_keys().unavailable, "") << size;
        EXPECT_EQ(read_whole_file(source.path()).value(), content) << size;
    }
}

// The key bytes are exactly the file's 32 bytes, here each 0x07, whoever wrote them.
TEST(KeyFileSource, ReadsAKeyFileItDidNotWrite) {
    const TempDir config;
    KeyFileSource source(config.path());
    write_bytes(source.path(), std::string(32, '\x07'));
    UserKey expected{};
    expected.fill(0x07);
    EXPECT_EQ(source.get_or_create().value(), expected);
}

TEST(KeyFileSource, ReportsAFolderItCannotCreate) {
    const TempDir temp;
    // The config folder's place is taken by a plain file, so the key's folder cannot be made.
    write_bytes(temp / "config", "not a folder");
    KeyFileSource source(temp / "config");
    // Making a folder where a regular file stands fails with ENOTDIR, which Linux numbers 20 and
    // which the error shows as "(os error 20)".
    const auto created = source.get_or_create();
    ASSERT_FALSE(created.ok());
    EXPECT_NE(created.error().find("(os error 20)"), std::string::npos) << created.error();
}

}  // namespace
}  // namespace korvane
