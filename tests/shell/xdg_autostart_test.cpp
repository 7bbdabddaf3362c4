/*
 * Tests XdgAutostart, which writes or removes a desktop entry under the config folder taken from
 * FixedFolders. enable is expected to create missing folders and write autostart_entry_text for
 * the program path with mode 0644, leaving no temporary file, and to succeed when repeated.
 * disable is expected to succeed even when there is no entry. Without a config folder every call
 * reports unknown path, and program_path_from_link strips only a trailing (deleted) mark from the
 * executable's link.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "shell/logic/autostart_entry.hpp"
#include "shell/logic/xdg_autostart.hpp"
#include "support/test_support.hpp"
#include "util/atomic_file.hpp"

namespace korvane::shell {
namespace {

TEST(XdgAutostart, EnableWritesTheEntryAndDisableRemovesIt) {
    testing::TempDir dir;
    FixedFolders folders;
    folders.config = dir / "config";  // does not exist yet
    XdgAutostart autostart(folders, "/opt/korvane/korvane");
    // The entry path depends only on the config folder, so it can be worked out before anything is
    // written.
    const auto entry = autostart_entry_path(*folders.config);

    EXPECT_FALSE(autostart.is_enabled());
    ASSERT_TRUE(autostart.enable().ok());
    EXPECT_TRUE(autostart.is_enabled());
    auto text = read_whole_file(entry);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, autostart_entry_text("/opt/korvane/korvane"));
    struct stat info{};
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // No .tmp file beside the entry may remain after enable.
    EXPECT_FALSE(std::filesystem::exists(entry.string() + ".tmp"));

    ASSERT_TRUE(autostart.enable().ok()) << "enabling twice is success";
    ASSERT_TRUE(autostart.disable().ok());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(autostart.disable().ok()) << "disabling what is not there is success";
}

TEST(XdgAutostart, UnknownConfigFolderIsAnError) {
    FixedFolders folders;
    XdgAutostart autostart(folders, "/usr/bin/korvane");
    EXPECT_EQ(autostart.enable().error(), "unknown path");
    EXPECT_EQ(autostart.disable().error(), "unknown path");
    // is_enabled reports false rather than failing.
    EXPECT_FALSE(autostart.is_enabled());
}

TEST(XdgAutostart, UnwritableFolderGivesTheSystemsText) {
    testing::TempDir dir;
    FixedFolders folders;
    folders.config = dir / "file-not-folder";
    // A plain file where the config folder should be makes creating folders below it fail.
    ASSERT_TRUE(replace_file_atomically(*folders.config, dir / "tmp", "x").ok());
    XdgAutostart autostart(folders, "/usr/bin/korvane");
    const auto enabled = autostart.enable();
    ASSERT_FALSE(enabled.ok());
    // The error must carry the system's text, recognised here by "os error".
    EXPECT_NE(enabled.error().find("os error"), std::string::npos) << enabled.error();
}

TEST(XdgAutostart, EntryStartsTheProgramFoundAtStartUpWithoutTheDeletedMark) {
    // After a package upgrade replaced the running file, /proc/self/exe reads "<path> (deleted)".
    const struct {
        const char* link;
        const char* program;
    } cases[] = {
        {"/usr/bin/korvane", "/usr/bin/korvane"},
        {"/usr/bin/korvane (deleted)", "/usr/bin/korvane"},
        {"/opt/my (deleted) apps/korvane (deleted)", "/opt/my (deleted) apps/korvane"},
        {"/opt/korvane (deleted)/korvane", "/opt/korvane (deleted)/korvane"},
    };
    // Only a final " (deleted)" is removed; the same words elsewhere in the path stay.
    for (const auto& c : cases) EXPECT_EQ(program_path_from_link(c.link), c.program) << c.link;

    testing::TempDir dir;
    FixedFolders folders;
    folders.config = dir / "config";
    // Without an explicit program path, the entry is expected to use the path behind
    // /proc/self/exe.
    XdgAutostart autostart(folders);
    ASSERT_TRUE(autostart.enable().ok());
    const auto text = read_whole_file(autostart_entry_path(*folders.config));
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, autostart_entry_text(std::filesystem::read_symlink("/proc/self/exe")));
}

}  // namespace
}  // namespace korvane::shell
