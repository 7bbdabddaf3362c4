/*
 * Tests window-state handling: reading file text and already parsed JSON into a WindowState of six
 * optional members (compact and full width and height as u32, x and y as i32), writing the file
 * and compact JSON forms, loading and writing window-state.json in a data folder, and restoring
 * onto a MainWindow. The text reader takes the object form or a six-element array, ignores unknown
 * keys and refuses the whole record on any fault. Loading turns every fault into the empty record.
 * Restoring applies only the compact view's complete pairs. FakeWindow logs calls so their order
 * and omissions can be compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "settings/window_state.hpp"
#include "support/test_support.hpp"
#include "util/atomic_file.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Binary mode writes the bytes as given, with no newline translation, so the invalid-byte and
// whitespace cases reach the reader unchanged.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Arguments follow WindowState's member order: compact width, compact height, full width, full
// height, x, y.
WindowState state_of(std::optional<std::uint32_t> compact_width, std::optional<std::uint32_t> compact_height,
                     std::optional<std::uint32_t> full_width, std::optional<std::uint32_t> full_height,
                     std::optional<std::int32_t> x, std::optional<std::int32_t> y) {
    return WindowState{compact_width, compact_height, full_width, full_height, x, y};
}

TEST(WindowStateText, ReadsWhatTheFileMayHold) {
    struct Case {
        std::string text;
        WindowState expected;
    };
    const auto none = std::nullopt;
    for (const Case& c : {
             // Unknown keys are ignored even when they hold nested values. A null member is the
             // same as an absent one. The u32 and i32 extremes are accepted, and array elements
             // fill members by position.
             Case{"{}", {}},
             Case{R"({"compactWidth":900})", state_of(900, none, none, none, none, none)},
             Case{R"({"compactWidth":1,"maximized":{"on":[true]},"x":2})", state_of(1, none, none, none, 2, none)},
             Case{R"({"x":-1200,"y":-2147483648})", state_of(none, none, none, none, -1200, -2147483648)},
             Case{R"({"fullHeight":4294967295,"y":2147483647})",
                  state_of(none, none, none, 4294967295u, none, 2147483647)},
             Case{R"({"compactWidth":null,"fullWidth":0})", state_of(none, none, 0, none, none, none)},
             Case{"[1,2,3,4,null,6]", state_of(1, 2, 3, 4, none, 6)},
             Case{" \r\n\t[null,null,null,null,null,null] \n", {}},
         }) {
        const auto state = read_window_state_text(c.text);
        ASSERT_TRUE(state) << c.text << ": " << state.error();
        EXPECT_EQ(*state, c.expected) << c.text;
    }
}

TEST(WindowStateText, RefusesTheWholeRecordForAnyFault) {
    struct Case {
        std::string text;
        std::string error;  // before " at line "
    };
    for (const Case& c : {
             // Each member is range-checked for its own type: a u32 refuses -1 and 4294967296, and
             // an i32 refuses one past either bound. A five-element array is too short, a
             // seven-element one has trailing characters, and a byte order mark is not skipped.
             Case{R"({"compactWidth":800.5})", "invalid type: floating point `800.5`, expected u32"},
             Case{R"({"compactWidth":-1})", "invalid value: integer `-1`, expected u32"},
             Case{R"({"fullHeight":4294967296})", "invalid value: integer `4294967296`, expected u32"},
             Case{R"({"x":2147483648})", "invalid value: integer `2147483648`, expected i32"},
             Case{R"({"y":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
             Case{R"({"compactWidth":"900"})", "invalid type: string \"900\", expected u32"},
             Case{R"({"x":1,"y":2,"x":3})", "duplicate field `x`"},
             Case{"[1,2,3,4,5]", "invalid length 5, expected struct WindowState with 6 elements"},
             Case{"[1,2,3,4,5,6,7]", "trailing characters"},
             Case{R"({"x":1} {})", "trailing characters"},
             Case{"\xEF\xBB\xBF{}", "expected value"},
             Case{"null", "invalid type: null, expected struct WindowState"},
             Case{"", "EOF while parsing a value"},
         }) {
        const auto state = read_window_state_text(c.text);
        ASSERT_FALSE(state) << c.text;
        // Only the prefix is compared, because the position varies. The " at line " that must
        // follow shows that each of these text errors ends with a position.
        EXPECT_TRUE(state.error().starts_with(c.error + " at line ")) << c.text << ": " << state.error();
    }
}

TEST(WindowStateArgument, ReadsParsedValuesWithoutPositions) {
    // The parsed-value form also ignores unknown keys ("other") and fills members by name
    // regardless of order.
    const auto state = parse_window_state_arg(nlohmann::json::parse(R"({"x":-5,"compactHeight":7,"other":1})"));
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(*state, state_of(std::nullopt, 7, std::nullopt, std::nullopt, -5, std::nullopt));

    struct Case {
        std::string json;
        std::string error;
    };
    for (const Case& c : {
             // Unlike the text reader, a seven-element parsed array is refused by its length, and
             // no error carries a position.
             Case{"[1,2,3,4,5]", "invalid length 5, expected struct WindowState with 6 elements"},
             Case{"[1,2,3,4,5,6,7]", "invalid length 7, expected fewer elements in array"},
             Case{R"("x")", "invalid type: string \"x\", expected struct WindowState"},
             Case{R"({"fullWidth":-1})", "invalid value: integer `-1`, expected u32"},
             Case{R"({"y":0.5})", "invalid type: floating point `0.5`, expected i32"},
         }) {
        const auto refused = parse_window_state_arg(nlohmann::json::parse(c.json));
        ASSERT_FALSE(refused) << c.json;
        EXPECT_EQ(refused.error(), c.error) << c.json;
    }
}

TEST(WindowStateForms, FileAndCompactFormsWriteEveryMember) {
    const WindowState state = state_of(900, 600, std::nullopt, 800, -1200, std::nullopt);
    // The file form is indented by two spaces with no final newline. Both forms write every member
    // in fixed order, as null when absent, instead of leaving it out.
    EXPECT_EQ(window_state_file_text(state),
              "{\n"
              "  \"compactWidth\": 900,\n"
              "  \"compactHeight\": 600,\n"
              "  \"fullWidth\": null,\n"
              "  \"fullHeight\": 800,\n"
              "  \"x\": -1200,\n"
              "  \"y\": null\n"
              "}");
    EXPECT_EQ(window_state_to_json(state),
              R"({"compactWidth":900,"compactHeight":600,"fullWidth":null,"fullHeight":800,"x":-1200,"y":null})");
    EXPECT_EQ(window_state_to_json(WindowState{}),
              R"({"compactWidth":null,"compactHeight":null,"fullWidth":null,"fullHeight":null,"x":null,"y":null})");
}

TEST(WindowStateFile, LoadGivesTheEmptyRecordForAnythingUnusable) {
    TempDir dir;
    // Without a data folder there is no path at all.
    EXPECT_EQ(window_state_path(std::nullopt), std::nullopt);
    EXPECT_EQ(window_state_path(dir.path()), dir / "window-state.json");

    EXPECT_EQ(load_window_state(std::nullopt), WindowState{});
    EXPECT_EQ(load_window_state(dir.path()), WindowState{});  // no file
    // A duplicate key, an invalid UTF-8 byte in a key, and an out-of-range width each make the
    // file unusable, and loading then gives the empty record rather than an error. Each write
    // replaces the previous bad file.
    for (const std::string_view bad : {R"({"x":1,"x":1})", "{\"x\":1,\"\xff\":2}", R"({"compactWidth":-1})"}) {
        write_text(dir / "window-state.json", bad);
        EXPECT_EQ(load_window_state(dir.path()), WindowState{}) << bad;
    }
    write_text(dir / "window-state.json", R"({"compactWidth":900})");
    EXPECT_EQ(load_window_state(dir.path()), state_of(900, std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt));
}

TEST(WindowStateFile, WriteReplacesTheFileThroughItsTemporarySibling) {
    TempDir dir;
    const WindowState state = state_of(1, 2, 3, 4, -5, 6);
    ASSERT_TRUE(write_window_state_file(dir.path(), state));
    // The written bytes equal the file form exactly, no temporary file is left behind, and loading
    // gives back the same state.
    EXPECT_EQ(read_whole_file(dir / "window-state.json").value(), window_state_file_text(state));
    EXPECT_FALSE(fs::exists(dir / "window-state.tmp"));
    EXPECT_EQ(load_window_state(dir.path()), state);
}

TEST(WindowStateFile, WriteFailures) {
    const Status no_folder = write_window_state_file(std::nullopt, WindowState{});
    ASSERT_FALSE(no_folder);
    // With no folder the write fails with this fixed message before touching the disk.
    EXPECT_EQ(no_folder.error(), "无法获取数据目录");

    // The data folder is start-up's to create, not the write's.
    TempDir dir;
    // The folder is not created, so the write fails with the OS error for a missing path.
    const Status missing = write_window_state_file(dir / "absent", WindowState{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "absent"));

    // A non-empty directory sits where the file should go, so the final replacement fails. Only
    // the error suffix is checked, the directory survives, and the temporary file is removed.
    fs::create_directories(dir / "window-state.json" / "inside");
    const Status renamed = write_window_state_file(dir.path(), WindowState{});
    ASSERT_FALSE(renamed);
    EXPECT_TRUE(renamed.error().ends_with(" (os error 21)")) << renamed.error();
    EXPECT_TRUE(fs::is_directory(dir / "window-state.json" / "inside"));
    EXPECT_FALSE(fs::exists(dir / "window-state.tmp"));
}

// Each call is logged as text. Size and position report refusal so the test can show that
// restoring carries on after one.
class FakeWindow final : public MainWindow {
public:
    std::vector<std::string> calls;
    bool set_physical_size(std::uint32_t width, std::uint32_t height) override {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
        return false;  // a refusal must not stop the rest
    }
    bool set_physical_position(std::int32_t x, std::int32_t y) override {
        calls.push_back("position " + std::to_string(x) + "," + std::to_string(y));
        return false;
    }
    bool unminimize() override { return record("unminimize"); }
    bool show() override { return record("show"); }
    bool focus() override { return record("focus"); }

private:
    bool record(std::string call) {
        calls.push_back(std::move(call));
        return true;
    }
};

// Size is applied only when compact width and height are both present, and position only when x
// and y both are, size first. Full-view sizes are never applied. A fractional height makes the
// whole file unusable, so nothing is applied at all.
TEST(WindowStateRestore, AppliesOnlyCompletePairsOfTheCompactView) {
    struct Case {
        std::optional<std::string> file;
        std::vector<std::string> calls;
    };
    for (const Case& c : {
             Case{std::nullopt, {}},
             Case{R"({"compactWidth":800,"compactHeight":600})", {"size 800x600"}},
             Case{R"({"compactWidth":800,"x":-1200,"y":40})", {"position -1200,40"}},
             Case{R"({"compactWidth":800,"compactHeight":600,"x":0,"y":0})", {"size 800x600", "position 0,0"}},
             Case{R"({"fullWidth":1400,"fullHeight":900,"x":10})", {}},
             Case{R"({"compactWidth":800,"compactHeight":600.5})", {}},
         }) {
        TempDir dir;
        if (c.file) write_text(dir / "window-state.json", *c.file);
        FakeWindow window;
        restore_window_state(&window, dir.path());
        EXPECT_EQ(window.calls, c.calls) << c.file.value_or("no file");
    }

    TempDir dir;
    write_text(dir / "window-state.json", R"({"compactWidth":800,"compactHeight":600})");
    // Passing nullptr must return without touching the file or failing.
    restore_window_state(nullptr, dir.path());  // no window: nothing to do, nothing fails
}

}  // namespace
}  // namespace korvane
