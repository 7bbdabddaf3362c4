/*
 * Tests parse_hotkey on text a user might type, and to_accelerator on what it accepts. The
 * accepted cases show that names are case-insensitive, spaces around parts are ignored, aliases
 * fold together, and modifiers come out in one fixed order whatever order they were typed in. The
 * refused cases only check that the error text contains a fragment pointing at the fault, often
 * the offending part itself.
 */
#include <gtest/gtest.h>

#include "shell/logic/hotkey_syntax.hpp"

namespace korvane::shell {
namespace {

struct Accepted {
    const char* text;
    const char* accelerator;
};

TEST(HotkeySyntax, AcceptedTextsBecomeAccelerators) {
    const Accepted cases[] = {
        {"ctrl+alt+space", "<Control><Alt>space"},
        {"CTRL+Alt+SPACE", "<Control><Alt>space"},
        {" ctrl + alt + space ", "<Control><Alt>space"},
        {"alt+ctrl+space", "<Control><Alt>space"},
        {"control+shift+k", "<Control><Shift>k"},
        {"CmdOrCtrl+Shift+K", "<Control><Shift>k"},
        {"super+a", "<Super>a"},
        {"option+enter", "<Alt>Return"},
        {"shift+F5", "<Shift>F5"},
        {"ctrl+f24", "<Control>F24"},
        {"ctrl+1", "<Control>1"},
        {"alt+pageup", "<Alt>Page_Up"},
        {"ctrl+alt+Esc", "<Control><Alt>Escape"},
        {"ctrl+arrowleft", "<Control>Left"},
        {"ctrl+plus", "<Control>plus"},
        {"f12", "F12"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_hotkey(c.text);
        // parsed holds either a hotkey or an error string; the error is printed when a valid text
        // is refused.
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(to_accelerator(*parsed), c.accelerator) << c.text;
    }
}

struct Refused {
    const char* text;
    const char* error_mentions;  // a piece of the error text that points at the fault
};

TEST(HotkeySyntax, RefusedTextsSayWhatIsWrong) {
    // Per the cases: function keys run from f1 to f24 with no leading zero, only one key is
    // allowed, no modifier may repeat even through an alias, and empty parts between plus signs
    // are refused.
    const Refused cases[] = {
        {"", "为空"},
        {"   ", "为空"},
        {"ctrl+alt", "缺少按键"},
        {"ctrl+a+b", "“a”和“b”"},
        {"hyper+a", "“hyper”"},
        {"ctrl++a", "空的部分"},
        {"ctrl+alt+", "空的部分"},
        {"+space", "空的部分"},
        {"ctrl+ctrl+a", "“ctrl”重复"},
        {"ctrl+control+a", "重复"},
        {"win+meta+x", "重复"},
        {"ctrl+f0", "“f0”"},
        {"ctrl+f25", "“f25”"},
        {"ctrl+f05", "“f05”"},
        {"ctrl+ä", "无法识别"},
        {"ctrl+spacebar", "“spacebar”"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_hotkey(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        // Only containment is checked, so the rest of the message can change without breaking the
        // test.
        EXPECT_NE(parsed.error().find(c.error_mentions), std::string::npos)
            << c.text << " gave: " << parsed.error();
    }
}

}  // namespace
}  // namespace korvane::shell
