/*
 * Tests the autostart desktop entry: where it is placed under a config folder, its exact text, and
 * how the program path is escaped for the Exec key.
 */
#include <gtest/gtest.h>

#include "shell/logic/autostart_entry.hpp"

namespace korvane::shell {
namespace {

TEST(AutostartEntry, LivesInTheUsersAutostartFolder) {
    // The entry goes in the config folder's autostart subfolder, with a name ending in ".desktop".
    EXPECT_EQ(autostart_entry_path("/home/u/.config"),
              std::filesystem::path("/home/u/.config/autostart/com.korvane.desktop.desktop"));
}

TEST(AutostartEntry, StartsTheProgramWithoutArguments) {
    EXPECT_EQ(autostart_entry_text("/usr/bin/korvane"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=栖语匣\n"
              "Comment=栖语匣 - 常驻托盘的灵感与剪贴板个人工具\n"
              "Exec=/usr/bin/korvane\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, ExecArgumentSurvivesReservedCharacters) {
    const struct {
        const char* program;
        const char* exec_value;
    } cases[] = {
        {"/opt/korvane/bin/korvane", "/opt/korvane/bin/korvane"},
        {"/home/u/My Apps/korvane", "\"/home/u/My Apps/korvane\""},
        // Inside quotes " ` $ \ take a backslash; the value layer then doubles every backslash.
        {"/home/u/a\"b/korvane", "\"/home/u/a\\\\\"b/korvane\""},
        {"/home/u/$HOME/korvane", "\"/home/u/\\\\$HOME/korvane\""},
        {"/home/u/back\\slash/k", "\"/home/u/back\\\\\\\\slash/k\""},
        // "%" starts a field code unless doubled; it needs no quotes.
        {"/home/u/100%/korvane", "/home/u/100%%/korvane"},
        {"/home/u/栖语匣/korvane", "/home/u/栖语匣/korvane"},
    };
    // A space forces quotes. Inside them a " becomes \" and the backslash is then doubled, giving
    // \\". A lone backslash becomes four. A % is doubled without needing quotes, and non-ASCII
    // text passes through unquoted.
    for (const auto& c : cases) EXPECT_EQ(desktop_exec_argument(c.program), c.exec_value) << c.program;
}

}  // namespace
}  // namespace korvane::shell
