// Creating, rewriting, listing and switching reminders.

#include "commands/command_fixture.hpp"

namespace korvane::testing {
namespace {

class ReminderCommandsTest : public CommandTest {
protected:
    // Builds the arguments of a valid daily reminder at 09:00, with each given field added or
    // replacing the default.
    Json reminder(Json fields) {
        Json args{{"title", "Stand up"}, {"kind", "daily"}, {"timeOfDay", "09:00"}};
        for (auto& [key, value] : fields.items()) args[key] = value;
        return args;
    }
};

// The first case has both a blank title and an unknown kind and reports the title, so the title is
// checked first. The kind is case-sensitive, the time needs two-digit hours below 24, and a
// once-date must be a real calendar date.
TEST_F(ReminderCommandsTest, ValidationReportsTheFirstFailingTest) {
    struct Case {
        Json fields;
        const char* error;
    };
    const Case cases[] = {
        {{{"title", " "}, {"kind", "monthly"}}, "标题不能为空"},
        {{{"kind", "Daily"}}, "未知提醒类型"},
        {{{"timeOfDay", "9:00"}}, "时间格式应为 HH:MM"},
        {{{"timeOfDay", "24:00"}}, "时间格式应为 HH:MM"},
        {{{"kind", "once"}}, "单次提醒需指定日期"},
        {{{"kind", "once"}, {"fireDate", "2025/03/11"}}, "日期格式应为 YYYY-MM-DD"},
        {{{"kind", "once"}, {"fireDate", "2025-02-30"}}, "日期格式应为 YYYY-MM-DD"},
        {{{"kind", "weekly"}}, "每周提醒需指定星期（0=周日 .. 6=周六）"},
        {{{"kind", "weekly"}, {"weekday", 7}}, "每周提醒需指定星期（0=周日 .. 6=周六）"},
        {{{"kind", "weekly"}, {"weekday", -1}}, "每周提醒需指定星期（0=周日 .. 6=周六）"},
        {{{"kind", "once"}, {"fireDate", "2025-03-10"}, {"timeOfDay", "09:00"}}, "触发时间必须晚于当前时间"},
        {{{"kind", "once"}, {"fireDate", "2025-03-09"}, {"timeOfDay", "23:00"}}, "触发时间必须晚于当前时间"},
    };
    clock.set(at(2025, 3, 10, 9, 0, 30));
    for (const Case& c : cases) {
        EXPECT_EQ(error("add_reminder", reminder(c.fields)), c.error) << c.fields.dump();
        // update_reminder runs the same checks before looking up id 1, which does not exist, and
        // so gives the same texts.
        EXPECT_EQ(error("update_reminder", [&] {
                      Json args = reminder(c.fields);
                      args["id"] = 1;
                      return args;
                  }()),
                  c.error)
            << c.fields.dump();
    }
    EXPECT_EQ(query_text("SELECT COUNT(*) FROM reminders"), "0");
}

TEST_F(ReminderCommandsTest, AddReminderStoresAndComputesFirstFire) {
    clock.set(at(2025, 3, 10, 10, 0, 0));
    // The title is trimmed. A daily reminder keeps fireDate unchecked as it was sent, and since
    // 09:00 has passed at 10:00, the first fire is tomorrow.
    const Json tomorrow = ok("add_reminder", reminder({{"title", "  Stand up "}, {"fireDate", "not a date"}}));
    EXPECT_EQ(tomorrow["title"], "Stand up");
    EXPECT_EQ(tomorrow["note"], "");
    EXPECT_EQ(tomorrow["nextFireAt"], "2025-03-11 09:00:00");
    EXPECT_EQ(tomorrow["fireDate"], "not a date");  // kept as sent for a daily reminder
    EXPECT_EQ(tomorrow["enabled"], true);
    EXPECT_TRUE(tomorrow["lastFiredAt"].is_null());
    EXPECT_EQ(tomorrow["createdAt"], "2025-03-10 10:00:00");

    clock.set(at(2025, 3, 10, 8, 0, 0));
    // At 08:00, today's 09:00 is still ahead.
    EXPECT_EQ(ok("add_reminder", reminder({{"note", " n "}}))["nextFireAt"], "2025-03-10 09:00:00");
    // A once-reminder for the next minute is in the future.
    EXPECT_EQ(ok("add_reminder", reminder({{"kind", "once"}, {"fireDate", "2025-03-10"}, {"timeOfDay", "08:01"}}))
                  ["nextFireAt"],
              "2025-03-10 08:01:00");
    // 2025-03-10 is a Monday; weekday 3 is Wednesday.
    EXPECT_EQ(ok("add_reminder", reminder({{"kind", "weekly"}, {"weekday", 3}}))["nextFireAt"], "2025-03-12 09:00:00");
}

TEST_F(ReminderCommandsTest, UpdateReEnablesAndKeepsFiringHistory) {
    const auto id = ok("add_reminder", reminder({}))["id"];
    // The row is disabled and given a firing time directly in the database, outside the commands.
    execute("UPDATE reminders SET enabled = 0, last_fired_at = '2025-03-09 09:00:00'");
    // The update turns the row back on and recomputes nextFireAt from the clock, but leaves
    // last_fired_at untouched.
    EXPECT_TRUE(ok("update_reminder", {{"id", id}, {"title", "New"}, {"kind", "daily"}, {"timeOfDay", "18:30"}}).is_null());
    const Json listed = ok("list_reminders");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["title"], "New");
    EXPECT_EQ(listed[0]["enabled"], true);
    EXPECT_EQ(listed[0]["nextFireAt"], "2025-03-10 18:30:00");
    EXPECT_EQ(listed[0]["lastFiredAt"], "2025-03-09 09:00:00");

    // Updating or deleting a missing id succeeds with null.
    EXPECT_TRUE(ok("update_reminder", {{"id", 99}, {"title", "x"}, {"kind", "daily"}, {"timeOfDay", "18:30"}}).is_null());
    EXPECT_TRUE(ok("delete_reminder", {{"id", 99}}).is_null());
    EXPECT_TRUE(ok("delete_reminder", {{"id", id}}).is_null());
    EXPECT_TRUE(ok("list_reminders").empty());
}

TEST_F(ReminderCommandsTest, SetEnabledChecksOnlyWhenTurningOn) {
    // Turning a reminder off needs no row; turning it on requires one.
    EXPECT_TRUE(ok("set_reminder_enabled", {{"id", 5}, {"enabled", false}}).is_null());
    EXPECT_EQ(error("set_reminder_enabled", {{"id", 5}, {"enabled", true}}), "提醒不存在");

    const auto once = ok("add_reminder", reminder({{"kind", "once"}, {"fireDate", "2025-03-10"}, {"timeOfDay", "10:00"}}))["id"];
    ok("set_reminder_enabled", {{"id", once}, {"enabled", false}});
    clock.set(at(2025, 3, 10, 10, 5, 0));
    // A once-reminder at 10:00 can't be turned on at 10:05, and it stays off.
    EXPECT_EQ(error("set_reminder_enabled", {{"id", once}, {"enabled", true}}), "触发时间已过，请先编辑时间再启用");
    EXPECT_EQ(ok("list_reminders")[0]["enabled"], false);

    // Turning a daily one on again moves it to its next regular time from now.
    const auto daily = ok("add_reminder", reminder({{"timeOfDay", "10:00"}}))["id"];
    // At 11:00 on the 12th, 10:00 has passed, so the next fire is 10:00 on the 13th.
    clock.set(at(2025, 3, 12, 11, 0, 0));
    ok("set_reminder_enabled", {{"id", daily}, {"enabled", true}});
    EXPECT_EQ(query_text("SELECT next_fire_at FROM reminders WHERE id = " + daily.dump()), "2025-03-13 10:00:00");
}

TEST_F(ReminderCommandsTest, ListPutsEnabledFirstThenEarliest) {
    clock.set(at(2025, 3, 10, 8, 0, 0));
    const auto next_year = ok("add_reminder", reminder({{"kind", "once"}, {"fireDate", "2026-01-01"}}))["id"];
    const auto tomorrow = ok("add_reminder", reminder({{"kind", "once"}, {"fireDate", "2025-03-11"}}))["id"];
    const auto today = ok("add_reminder", reminder({}))["id"];
    // Enabled reminders come first, ordered by nextFireAt: today 09:00, then next year. The
    // disabled one comes last, even though its time is earlier.
    ok("set_reminder_enabled", {{"id", tomorrow}, {"enabled", false}});
    const Json listed = ok("list_reminders");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["id"], today);
    EXPECT_EQ(listed[1]["id"], next_year);
    EXPECT_EQ(listed[2]["id"], tomorrow);
}

}  // namespace
}  // namespace korvane::testing
