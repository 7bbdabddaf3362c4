// Window geometry, the clipboard and links.

#include <filesystem>

#include "commands/command_fixture.hpp"
#include "util/atomic_file.hpp"

namespace korvane::testing {
namespace {

class WindowCommandsTest : public CommandTest {
protected:
    // The file the window commands read and write, under the data folder; the tests compare its
    // bytes before and after a refused save.
    std::filesystem::path state_file() { return dir / "data" / "com.korvane.desktop" / "window-state.json"; }
};

TEST_F(WindowCommandsTest, WindowStateRoundTripsThroughTheFile) {
    const Json all_null = Json::parse(
        R"({"compactWidth":null,"compactHeight":null,"fullWidth":null,"fullHeight":null,"x":null,"y":null})");
    // With no file yet, every one of the six keys reads as null, and an unknown argument is
    // ignored.
    EXPECT_EQ(ok("get_window_state", {{"ignored", 1}}), all_null);

    // Saving only two keys leaves the other four null when read back.
    EXPECT_TRUE(ok("save_window_state", {{"state", {{"compactWidth", 760}, {"compactHeight", 560}}}}).is_null());
    Json expected = all_null;
    expected["compactWidth"] = 760;
    expected["compactHeight"] = 560;
    EXPECT_EQ(ok("get_window_state"), expected);
    // No window-state.tmp is left beside the file once a save has answered.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "com.korvane.desktop" / "window-state.tmp"));

    const auto before = read_whole_file(state_file());
    ASSERT_TRUE(before.ok());
    // A negative width is refused, and the stored file stays byte for byte as it was.
    EXPECT_NE(error("save_window_state", {{"state", {{"compactWidth", -5}}}}), "");
    EXPECT_EQ(*read_whole_file(state_file()), *before);
}

TEST_F(WindowCommandsTest, WithoutDataFolderSavingFailsAndReadingGivesNulls) {
    folders.data.reset();
    // Without a data folder, saving is an error, yet reading still answers with nulls.
    EXPECT_EQ(error("save_window_state", {{"state", Json::object()}}), "无法获取数据目录");
    EXPECT_TRUE(ok("get_window_state")["x"].is_null());
}

TEST_F(WindowCommandsTest, CopyTextRetriesWhileTheClipboardRefuses) {
    // Five refusals give five waits of 5 ms and a sixth write that lands; six refusals make the
    // command give up after six writes.
    clipboard.refuse_writes(5);
    EXPECT_TRUE(ok("copy_text", {{"text", "copied"}}).is_null());
    EXPECT_EQ(clipboard.content(), "copied");
    EXPECT_EQ(sleeper.waits(), std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(5)));

    clipboard.refuse_writes(6);
    const int writes_before = clipboard.writes();
    EXPECT_EQ(error("copy_text", {{"text", "x"}}), "The native clipboard is not accessible due to being held by another party.");
    EXPECT_EQ(clipboard.writes() - writes_before, 6);

    EXPECT_TRUE(ok("copy_text", {{"text", ""}}).is_null());
    EXPECT_EQ(clipboard.content(), "");
}

TEST_F(WindowCommandsTest, CopyTextRefusesTextTheClipboardWouldCut) {
    ASSERT_TRUE(ok("copy_text", {{"text", "kept"}}).is_null());
    // A string holding U+0000 is refused before any write, so the earlier content stays.
    EXPECT_EQ(error("copy_text", {{"text", std::string("before\0after", 12)}}),
              "the text holds the character U+0000, which the clipboard cannot carry");
    EXPECT_EQ(clipboard.content(), "kept");
}

TEST_F(WindowCommandsTest, OnlyHttpAndHttpsAddressesAreOpenedWhole) {
    for (const char* url : {"https://a", "http://", "https://example.com/a b?x=\"1\"&y=2"}) {
        EXPECT_TRUE(ok("open_url", {{"url", url}}).is_null()) << url;
    }
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://a", "http://", "https://example.com/a b?x=\"1\"&y=2"}));
    // The scheme must open the address exactly: upper case, a leading space or another scheme is
    // refused and never reaches the opener.
    for (const char* url : {"HTTP://a", " https://a", "ftp://a", "mailto:x", "file:///etc/passwd", "javascript:alert(1)", ""}) {
        EXPECT_EQ(error("open_url", {{"url", url}}), "仅支持 http/https 链接") << url;
    }
    EXPECT_EQ(opener.opened.size(), 3u);
    // The opener's own failure text is handed back unchanged.
    opener.failure = "no browser (os error 2)";
    EXPECT_EQ(error("open_url", {{"url", "https://a"}}), "no browser (os error 2)");
}

}  // namespace
}  // namespace korvane::testing
