// Reading and saving settings: field checks, the hot-key, the file, auto-start.

#include <filesystem>

#include "commands/command_fixture.hpp"
#include "lib/window_routines.hpp"
#include "util/atomic_file.hpp"

namespace korvane::testing {
namespace {

// Fixture for the settings commands, starting from a record whose hot-key is already registered,
// so each test can check that the bound key survives or changes.
class SettingsCommandsTest : public CommandTest {
protected:
    // The running program: the record's hot-key is the one bound.
    SettingsCommandsTest() {
        // Setting the record before registering keeps the two in step. The fake then holds
        // "space", and the journal opens with one unregister_all and one register line, which the
        // field-check test expects to find untouched.
        change_settings([](Settings& s) { s.hotkey = "ctrl+space"; });
        EXPECT_TRUE(register_hotkey(app, "ctrl+space").ok());
    }

    // Reads the current settings through get_settings and overwrites only the given keys. Each
    // save therefore sends a full record that differs from the held one in just those fields.
    Json settings_with(const Json& changes) {
        Json settings = Json::parse(call("get_settings").text);
        for (auto& [key, value] : changes.items()) settings[key] = value;
        return settings;
    }
    // Returns the answer whether or not it succeeded, so a test can check either the error text or
    // ok.
    Answer save(const Json& changes) { return call("save_settings", {{"settings", settings_with(changes)}}); }
    // Gives "<no file>" when the file cannot be read, so a test can compare against it to prove
    // that nothing was written.
    std::string file_text() {
        auto text = read_whole_file(state->settings_path);
        return text ? *text : std::string("<no file>");
    }
};

TEST_F(SettingsCommandsTest, FieldChecksReportTheFirstFailureAndChangeNothing) {
    struct Case {
        Json changes;
        const char* error;
    };
    // Both time fields are bad in the fourth row, yet only the summaryTime message comes back, so
    // summaryTime is checked first. "Dark" and " dark" fail, so the theme must match exactly, with
    // no trimming or case folding.
    const Case cases[] = {
        {{{"summaryTime", "0:15"}}, "汇总时间格式应为 HH:MM"},
        {{{"summaryTime", ""}}, "汇总时间格式应为 HH:MM"},
        {{{"summaryTime", "00-15"}}, "汇总时间格式应为 HH:MM"},
        {{{"summaryTime", "bad"}, {"weeklySummaryTime", "bad"}}, "汇总时间格式应为 HH:MM"},
        {{{"weeklySummaryTime", "1234"}}, "每周汇总时间格式应为 HH:MM"},
        {{{"weeklySummaryDay", 0}}, "每周汇总星期应为 1（周一）至 7（周日）"},
        {{{"weeklySummaryDay", 8}}, "每周汇总星期应为 1（周一）至 7（周日）"},
        {{{"theme", "Dark"}}, "主题必须是 dark / light / system"},
        {{{"theme", " dark"}}, "主题必须是 dark / light / system"},
    };
    for (const Case& c : cases) {
        const Answer answer = save(c.changes);
        EXPECT_FALSE(answer.ok) << c.changes.dump();
        EXPECT_EQ(answer.text, c.error) << c.changes.dump();
    }
    // No failing check writes the file or touches the hot-key: the journal holds only the
    // constructor's two lines.
    EXPECT_EQ(file_text(), "<no file>");
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"hotkey:unregister_all", "hotkey:register space"}));
}

// The time check looks at shape only. " 00:15 " is kept untrimmed and "99:99" passes, while "0:15"
// and "1234" above are refused.
TEST_F(SettingsCommandsTest, LooseTimesAreStoredAsSent) {
    ASSERT_TRUE(save({{"summaryTime", " 00:15 "}, {"weeklySummaryTime", "99:99"}, {"weeklySummaryDay", 7},
                      {"theme", "system"}, {"hotkey", "ctrl+k"}})
                    .ok);
    const Settings now = current_settings();
    EXPECT_EQ(now.summary_time, " 00:15 ");
    EXPECT_EQ(now.weekly_summary_time, "99:99");
    EXPECT_EQ(hotkey.bound, "k");
    EXPECT_NE(file_text().find("\" 00:15 \""), std::string::npos);
}

// Parsing happens before anything else: the fake journal stays empty, the theme in the same save
// is not applied, and no file appears.
TEST_F(SettingsCommandsTest, UnparsableHotkeyKeepsTheOldKeyAndSavesNothing) {
    journal.clear();
    const Answer answer = save({{"hotkey", "alt+q"}, {"theme", "dark"}});
    EXPECT_EQ(answer.text, "快捷键解析失败: unknown key in \"alt+q\"");
    EXPECT_EQ(hotkey.bound, "space");
    EXPECT_TRUE(journal.lines().empty());
    EXPECT_EQ(current_settings().theme, "light");
    EXPECT_EQ(file_text(), "<no file>");
}

TEST_F(SettingsCommandsTest, RefusedHotkeyRegistersThePreviousKeyAgain) {
    // The fake refuses to bind "j". The save fails with the fake's text, "space" is bound again,
    // and neither the record nor the file changes.
    hotkey.refuse = {"j"};
    const Answer answer = save({{"hotkey", "ctrl+j"}});
    EXPECT_EQ(answer.text, "the key j is held by another program");
    EXPECT_EQ(hotkey.bound, "space");
    EXPECT_EQ(current_settings().hotkey, "ctrl+space");  // the record in memory is unchanged
    EXPECT_EQ(file_text(), "<no file>");
}

TEST_F(SettingsCommandsTest, FailedFileWriteRegistersThePreviousKeyAgain) {
    // A folder where the file should be makes the rename fail.
    std::filesystem::create_directories(state->settings_path);
    const Answer answer = save({{"hotkey", "ctrl+m"}, {"theme", "dark"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text.find("os error"), std::string::npos) << answer.text;
    EXPECT_EQ(hotkey.bound, "space");
    EXPECT_EQ(call("get_settings").value()["theme"], "light");
    // Waiting for queued tasks before reading the journal shows that a failed write never
    // schedules an autostart update.
    EXPECT_TRUE(dispatcher->wait_for_tasks(std::chrono::seconds(30)));
    for (const std::string& line : journal.lines()) EXPECT_FALSE(line.starts_with("autostart:")) << line;
}

TEST_F(SettingsCommandsTest, SaveWritesFileSwapsRecordAndFollowsAutostart) {
    const Answer saved = save({{"autostart", true}, {"apiKey", "sk-1"}, {"model", "m"}});
    ASSERT_TRUE(saved.ok) << saved.text;
    EXPECT_EQ(saved.text, "null");
    EXPECT_EQ(call("get_settings").value()["apiKey"], "sk-1");
    // The file holds the key with a "plain:" prefix, and get_settings gives it back bare.
    EXPECT_NE(file_text().find("plain:sk-1"), std::string::npos);
    // Autostart is applied by a background task, so it must finish before the flag is read.
    ASSERT_TRUE(dispatcher->wait_for_tasks(std::chrono::seconds(30)));
    EXPECT_TRUE(autostart.enabled);

    // Quick saves, on then off: the registration ends as the last save says.
    ASSERT_TRUE(save({{"autostart", true}}).ok);
    ASSERT_TRUE(save({{"autostart", false}}).ok);
    ASSERT_TRUE(dispatcher->wait_for_tasks(std::chrono::seconds(30)));
    EXPECT_FALSE(autostart.enabled);

    // A settings argument without apiKey clears it.
    Json partial{{"hotkey", "ctrl+space"}};
    ASSERT_TRUE(call("save_settings", {{"settings", partial}}).ok);
    EXPECT_EQ(current_settings().api_key, "");
    EXPECT_EQ(current_settings().model, "gpt-4o-mini");
}

// Autostart runs after the save has answered, so its failure cannot fail the save; it appears only
// as one warning once the task completes.
TEST_F(SettingsCommandsTest, AutostartFailureIsOnlyLogged) {
    autostart.failing = true;
    LogCapture log;
    const Answer saved = save({{"autostart", true}});
    EXPECT_TRUE(saved.ok);
    ASSERT_TRUE(dispatcher->wait_for_tasks(std::chrono::seconds(30)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::commands|warning|开机自启设置失败: autostart entry not writable"});
}

TEST_F(SettingsCommandsTest, PoisonedSettingsLock) {
    poison(state->settings);
    EXPECT_EQ(call("get_settings").text, "poisoned lock: another task failed inside");
    // The file is written and the new key bound; only the record in memory cannot be replaced.
    EXPECT_EQ(call("save_settings", {{"settings", Json::object()}}).text, "poisoned lock: another task failed inside");
    // The empty object leaves the hot-key at its default, which is what gets bound, and the file
    // is written before the record swap fails.
    EXPECT_EQ(hotkey.bound, "alt+space");
    EXPECT_NE(file_text(), "<no file>");
}

}  // namespace
}  // namespace korvane::testing
