/*
 * Tests one pass of the reminder loop against the reminders table. Each test inserts rows with
 * add_reminder, sets the fixture clock, runs ReminderLoop::run_pass, and then checks three things:
 * the journal of window and event calls, the captured log, and row columns read back as text,
 * where SQL NULL reads as "<null>". A pass is expected to fire due reminders that are less than 91
 * real seconds late, move missed ones on silently, and switch off once-reminders. Write-back
 * failures should be reported through warnings that are said once per run of failures. Tests that
 * check such runs keep one ReminderLoop across passes, because pass_at builds a fresh loop every
 * time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "commands/reminder_commands.hpp"
#include "tasks/reminder_loop.hpp"
#include "tasks/task_fixture.hpp"

namespace korvane::testing {
namespace {

using namespace std::chrono;

class ReminderFiring : public TaskFixture {
protected:
    // Builds the INSERT by concatenation, so fire_date must be an SQL literal, either "NULL" or a
    // quoted date such as "'2025-03-10'". The other text arguments are wrapped in quotes here and
    // must not contain one. weekday is always NULL, and the new row's id is taken as max(id).
    std::int64_t add_reminder(std::string_view kind, std::string_view next_fire_at, std::string_view time_of_day = "08:00",
                              std::string_view title = "喝水", std::string_view fire_date = "NULL") {
        execute("INSERT INTO reminders (title, note, kind, time_of_day, weekday, fire_date, next_fire_at, created_at) "
                "VALUES ('" + std::string(title) + "', '起来走走', '" + std::string(kind) + "', '" +
                std::string(time_of_day) + "', NULL, " + std::string(fire_date) + ", '" + std::string(next_fire_at) +
                "', '2025-03-01 00:00:00')");
        return query_int("SELECT max(id) FROM reminders");
    }
    std::string column(std::int64_t id, std::string_view name) {
        // The CAST makes integers such as enabled compare as "1" or "0".
        return query_text("SELECT CAST(" + std::string(name) + " AS TEXT) FROM reminders WHERE id = " + std::to_string(id));
    }
    // A new ReminderLoop per call means no warning state carries from one pass to the next.
    void pass_at(LocalDateTime now) {
        clock.set(now);
        ReminderLoop(app()).run_pass();
    }
};

// The alert goes out before last_fired_at is written, and reminder-fired goes out after it.
// next_fire_at moves to the next day at time_of_day and the reminder stays enabled.
TEST_F(ReminderFiring, ADueReminderAlertsIsRecordedAndTellsThePageInThatOrder) {
    const auto id = add_reminder("daily", "2025-03-10 08:00:00");
    // What the row says at the moment each event goes out.
    std::vector<std::string> row_at_event;
    // on_emit runs as each event is sent, so column sees the row as it stands at that moment.
    events.on_emit = [&](std::string_view event, const std::string&) {
        row_at_event.push_back(std::string(event) + " " + column(id, "last_fired_at"));
    };
    pass_at(at(2025, 3, 10, 8, 0, 25));

    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{"window:unminimize", "window:show", "window:focus",
                                        R"(event:app-alert {"heading":"任务提醒","title":"喝水","note":"起来走走"})",
                                        "event:reminder-fired " + std::to_string(id)}));
    EXPECT_EQ(row_at_event,
              (std::vector<std::string>{"app-alert <null>", "reminder-fired 2025-03-10 08:00:25"}));
    EXPECT_EQ(column(id, "next_fire_at"), "2025-03-11 08:00:00");
    EXPECT_EQ(column(id, "enabled"), "1");

    // next_fire_at is now on the 11th, so this pass finds nothing due and the journal stays at
    // five lines.
    pass_at(at(2025, 3, 10, 8, 0, 55));  // moved on: nothing more today
    EXPECT_EQ(journal.lines().size(), 5u);
}

// 90.9 s (90'900'000 µs) still fires while 91 s is missed, so the limit sits below 91 whole
// seconds. In both cases next_fire_at moves to the next day, and only a firing sets last_fired_at.
TEST_F(ReminderFiring, LessThan91SecondsLateFiresLaterIsMissed) {
    struct Case {
        microseconds late;
        bool fires;
    };
    for (const Case c : {Case{seconds(60), true}, Case{seconds(90), true}, Case{microseconds(90'900'000), true},
                         Case{seconds(91), false}, Case{seconds(300), false}}) {
        SCOPED_TRACE(c.late.count());
        // Clearing the table keeps max(id) pointing at this case's row.
        execute("DELETE FROM reminders");
        const auto id = add_reminder("daily", "2025-03-10 08:00:00");
        const auto before = journal.lines().size();
        pass_at(at(2025, 3, 10, 8, 0, 0) + c.late);
        // A firing adds five journal lines: three window calls, the alert and reminder-fired.
        EXPECT_EQ(journal.lines().size() - before, c.fires ? 5u : 0u);
        EXPECT_EQ(column(id, "next_fire_at"), "2025-03-11 08:00:00");
        EXPECT_EQ(column(id, "last_fired_at") != "<null>", c.fires);
    }
}

// At 08:01 the 08:00 reminder is 60 s late and fires, while the 07:55 one is 360 s late and is
// missed. Both end switched off, and only the first gets a last_fired_at.
TEST_F(ReminderFiring, AOnceReminderIsSwitchedOffFiredOrMissed) {
    const auto on_time = add_reminder("once", "2025-03-10 08:00:00", "08:00", "准时", "'2025-03-10'");
    const auto late = add_reminder("once", "2025-03-10 07:55:00", "07:55", "错过", "'2025-03-10'");
    pass_at(at(2025, 3, 10, 8, 1, 0));

    EXPECT_EQ(column(on_time, "enabled"), "0");
    EXPECT_EQ(column(on_time, "last_fired_at"), "2025-03-10 08:01:00");
    EXPECT_EQ(column(late, "enabled"), "0");
    EXPECT_EQ(column(late, "last_fired_at"), "<null>");
    const auto lines = journal.lines();
    ASSERT_EQ(lines.size(), 5u);  // one alert, for the reminder that was on time
    // Index 3 is the alert, after the three window lines.
    EXPECT_EQ(lines[3], R"(event:app-alert {"heading":"任务提醒","title":"准时","note":"起来走走"})");
}

// Two days late, next_fire_at moves to the first occurrence after the pass time, 08:00 on the 10th
// rather than the 9th, with no alert.
TEST_F(ReminderFiring, AReminderDaysLateIsMovedOnSilently) {
    const auto id = add_reminder("daily", "2025-03-08 08:00:00");
    pass_at(at(2025, 3, 10, 7, 0, 0));
    EXPECT_TRUE(journal.lines().empty());
    EXPECT_EQ(column(id, "next_fire_at"), "2025-03-10 08:00:00");
    EXPECT_EQ(column(id, "last_fired_at"), "<null>");
}

// "8.30" is not HH:MM, so no next time can be worked out. The fired reminder (10 s late) is
// switched off, while the missed one (70 min late) stays enabled with next_fire_at unchanged.
TEST_F(ReminderFiring, ARecurringReminderWithoutANextTimeIsSwitchedOffWhenFiredAndLeftWhenMissed) {
    const auto fired = add_reminder("daily", "2025-03-10 08:00:00", "8.30");
    const auto missed = add_reminder("weird", "2025-03-10 07:00:00", "8.30");
    pass_at(at(2025, 3, 10, 8, 0, 10));
    EXPECT_EQ(column(fired, "enabled"), "0");
    EXPECT_EQ(column(missed, "enabled"), "1");
    EXPECT_EQ(column(missed, "next_fire_at"), "2025-03-10 07:00:00");
}

// second is inserted before first, so the expected order follows next_fire_at, not id. Both rows
// get the pass time 08:00:40 as last_fired_at.
TEST_F(ReminderFiring, TwoDueRemindersFireInTimeOrderAndShareOneFiringTime) {
    const auto second = add_reminder("daily", "2025-03-10 08:00:30", "08:00", "second");
    const auto first = add_reminder("daily", "2025-03-10 08:00:00", "08:00", "first");
    const auto unreadable = add_reminder("daily", "soon", "09:00", "unreadable");
    pass_at(at(2025, 3, 10, 8, 0, 40));
    std::vector<std::string> fired;
    for (const std::string& line : journal.lines()) {
        // rfind at position 0 tests for the prefix, and substr(21) drops the 21-character prefix,
        // leaving the id.
        if (line.rfind("event:reminder-fired ", 0) == 0) fired.push_back(line.substr(21));
    }
    EXPECT_EQ(fired, (std::vector<std::string>{std::to_string(first), std::to_string(second)}));
    EXPECT_EQ(column(first, "last_fired_at"), column(second, "last_fired_at"));
    // Not a time stamp: it sorts after the pass's time, so it is not yet due.
    EXPECT_EQ(column(unreadable, "last_fired_at"), "<null>");
}

// "2025-03-10 08:00" has no seconds but sorts before the pass time, so it is listed as due. Though
// two hours old, it fires, and the next time comes from time_of_day 09:00 on the following day.
TEST_F(ReminderFiring, AnUnreadableTimeThatIsDueCountsAsOnTime) {
    const auto id = add_reminder("daily", "2025-03-10 08:00", "09:00");
    pass_at(at(2025, 3, 10, 10, 0, 0));
    ASSERT_FALSE(journal.lines().empty());
    EXPECT_EQ(journal.lines().back(), "event:reminder-fired " + std::to_string(id));
    EXPECT_EQ(column(id, "next_fire_at"), "2025-03-11 09:00:00");
}

// The trigger aborts every UPDATE, so both moving on the missed reminder and recording the fired
// one fail, warned in that order, while reminder-fired still reaches the page.
TEST_F(ReminderFiring, AFailedWriteBackIsLoggedAndThePageStillHears) {
    LogCapture log;
    const auto id = add_reminder("daily", "2025-03-10 08:00:00");
    const auto late = add_reminder("daily", "2025-03-09 08:00:00");
    execute("CREATE TRIGGER frozen BEFORE UPDATE ON reminders BEGIN SELECT RAISE(ABORT, 'reminders are frozen'); END");
    pass_at(at(2025, 3, 10, 8, 0, 5));
    ASSERT_FALSE(journal.lines().empty());
    EXPECT_EQ(journal.lines().back(), "event:reminder-fired " + std::to_string(id));
    // Log lines read as target|level|text.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"korvane_lib::tasks|warning|提醒错过处理失败: reminders are frozen",
                                                     "korvane_lib::tasks|warning|提醒触发回写失败: reminders are frozen"}));
    (void)late;
}

// One loop over three passes. At :05 and :35 the due reminder is still due and fires again, and
// every write fails, yet each warning is logged once. At 08:01:05 the writes succeed and each
// warning reports the end after 2 failures.
TEST_F(ReminderFiring, ARepeatedWriteBackFailureIsLoggedOnceAndItsEndOnce) {
    LogCapture log;
    add_reminder("daily", "2025-03-10 08:00:00");
    add_reminder("daily", "2025-03-09 08:00:00");
    execute("CREATE TRIGGER frozen BEFORE UPDATE ON reminders BEGIN SELECT RAISE(ABORT, 'reminders are frozen'); END");
    ReminderLoop loop(app());
    for (const int second : {5, 35}) {
        clock.set(at(2025, 3, 10, 8, 0, second));
        loop.run_pass();
    }
    execute("DROP TRIGGER frozen");
    clock.set(at(2025, 3, 10, 8, 1, 5));
    loop.run_pass();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "korvane_lib::tasks|warning|提醒错过处理失败: reminders are frozen",
                               "korvane_lib::tasks|warning|提醒触发回写失败: reminders are frozen",
                               "korvane_lib::tasks|info|moving on missed reminders resumed after 2 failures",
                               "korvane_lib::tasks|info|recording fired reminders resumed after 2 failures"}));
}

// With the database lock poisoned, listing fails on all three passes, but the warning is logged
// only on the first and nothing is emitted.
TEST_F(ReminderFiring, APoisonedDatabaseIsSaidOnceNotOnEveryPass) {
    add_reminder("daily", "2025-03-10 08:00:00");
    poison(*state->db);
    LogCapture log;
    ReminderLoop loop(app());
    for (int pass = 0; pass < 3; ++pass) {
        clock.set(at(2025, 3, 10, 8, 0, 5 + 30 * pass));
        loop.run_pass();
    }
    EXPECT_TRUE(journal.lines().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::tasks|warning|listing due reminders failed: "
                                                    "poisoned lock: another task failed inside"});
}

// A clock that tells when a pass reads it again after its own first reading (to work out a next fire
// time), and otherwise reads as `inner`.
class WatchedClock final : public Clock {
public:
    // Every zoned_now call counts, and the first is taken as the pass's own reading of the time.
    // The counter is never reset, so one WatchedClock serves one pass.
    explicit WatchedClock(const Clock& inner) : inner_(inner) {}
    ZonedTime zoned_now() const override {
        if (++reads_ > 1 && on_later_read) on_later_read();
        return inner_.zoned_now();
    }
    // Called before returning the time on the second and each later reading.
    std::function<void()> on_later_read;

private:
    const Clock& inner_;
    // Mutable because zoned_now is const.
    mutable int reads_ = 0;
};

// The user's command runs after the pass has read the row but before its write-back. The row must
// end as the user left it, with last_fired_at still NULL.
TEST_F(ReminderFiring, AReminderTheUserChangesWhileAPassDealsWithItKeepsWhatTheUserSet) {
    using commands::ReminderFields;
    struct Case {
        const char* what;
        const char* kind;
        const char* next_fire_at;
        const char* fire_date;
        // The user's command, between the pass's reading of the reminder and its write-back.
        std::function<Status(AppState&, const Clock&, std::int64_t)> change;
        const char* enabled;
        const char* next_after;
        const char* last_fired_at;
    };
    // Turns a set of fields into a change that calls update_reminder on the reminder.
    const auto rewrite = [](ReminderFields fields) {
        return [fields](AppState& state, const Clock& clock, std::int64_t id) {
            return commands::update_reminder(state, clock, id, fields);
        };
    };
    const auto switch_off = [](AppState& state, const Clock& clock, std::int64_t id) {
        return commands::set_reminder_enabled(state, clock, id, false);
    };
    // Designated initializers must follow ReminderFields' declaration order.
    const ReminderFields tomorrow_at_nine{.title = "喝水", .note = {}, .kind = "once", .time_of_day = "09:00",
                                          .weekday = {}, .fire_date = "2025-03-11"};
    const ReminderFields daily_at_nine{.title = "喝水", .note = {}, .kind = "daily", .time_of_day = "09:00",
                                       .weekday = {}, .fire_date = {}};
    // At 08:00:25 on the 10th, daily at 09:00 next falls at 09:00 the same day, and once on the
    // 11th at 09:00 falls on the 11th.
    const Case cases[] = {
        {"a once-reminder moved to tomorrow while it fires", "once", "2025-03-10 08:00:00", "'2025-03-10'",
         rewrite(tomorrow_at_nine), "1", "2025-03-11 09:00:00", "<null>"},
        {"a daily reminder moved to 09:00 while it fires", "daily", "2025-03-10 08:00:00", "NULL",
         rewrite(daily_at_nine), "1", "2025-03-10 09:00:00", "<null>"},
        {"a daily reminder switched off while it fires", "daily", "2025-03-10 08:00:00", "NULL", switch_off, "0",
         "2025-03-10 08:00:00", "<null>"},
        {"a missed daily reminder moved to 09:00 while the pass moves it on", "daily", "2025-03-09 08:00:00", "NULL",
         rewrite(daily_at_nine), "1", "2025-03-10 09:00:00", "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM reminders");
        const auto id = add_reminder(c.kind, c.next_fire_at, "08:00", "喝水", c.fire_date);
        clock.set(at(2025, 3, 10, 8, 0, 25));
        bool changed_once = false;
        // std::exchange returns the old flag, so the change runs only on the first of the clock
        // hook and the alert hook.
        const auto change_once = [&] {
            if (std::exchange(changed_once, true)) return;
            const Status changed = c.change(*state, clock, id);
            EXPECT_TRUE(changed.ok()) << changed.error();
        };
        // The first thing after the due listing that the test can see: a reading of the clock for a
        // recurring reminder's next time, or else the alert.
        WatchedClock watched(clock);
        watched.on_later_read = change_once;
        events.on_emit = [&](std::string_view event, const std::string&) {
            if (event == "app-alert") change_once();
        };
        // Copies each handle from the fixture's App but swaps in the watched clock.
        App handle = app();
        ReminderLoop(App{.state = handle.state,
                         .clock = watched,
                         .sleeper = handle.sleeper,
                         .clipboard = handle.clipboard,
                         .idle_time = handle.idle_time,
                         .events = handle.events,
                         .main_window = handle.main_window,
                         .folders = handle.folders})
            .run_pass();
        // The hook captures this iteration's locals and must not outlive them.
        events.on_emit = nullptr;

        // Proves a hook fired, so the change really came mid-pass.
        EXPECT_TRUE(changed_once);
        EXPECT_EQ(column(id, "enabled"), c.enabled);
        EXPECT_EQ(column(id, "next_fire_at"), c.next_after);
        EXPECT_EQ(column(id, "last_fired_at"), c.last_fired_at);
    }
}

// Berlin runs at UTC+1 in winter and UTC+2 in summer. A skipped 02:30 counts from 03:00, so
// 03:01:31 is 91 s late. 01:59 (00:59 UTC) to 03:00:20 (01:00:20 UTC) is 80 s. In the repeated
// hour, the first showing fires, and the later showing at the same wall time finds next_fire_at
// already on the 27th.
TEST_F(ReminderFiring, LatenessIsRealSecondsAcrossDaylightSavingChanges) {
    const ScopedTimeZone berlin("Europe/Berlin");  // 02:00 -> 03:00 on 03-30, 03:00 -> 02:00 on 10-26
    constexpr seconds kSummer{7200};
    constexpr seconds kWinter{3600};
    struct Pass {
        LocalDateTime now;
        seconds utc_offset;
    };
    struct Case {
        const char* what;
        const char* next_fire_at;
        std::vector<Pass> passes;
        int alerts;
        const char* last_fired_at;
        const char* next_after;
    };
    for (const Case& c : {
             Case{"a time the clocks skip is met when the gap ends", "2025-03-30 02:30:00",
                  {{at(2025, 3, 30, 3, 0, 20), kSummer}}, 1, "2025-03-30 03:00:20", "2025-03-31 02:30:00"},
             Case{"and is late from there", "2025-03-30 02:30:00", {{at(2025, 3, 30, 3, 1, 31), kSummer}}, 0,
                  "<null>", "2025-03-31 02:30:00"},
             Case{"a time just before the gap is 80 s late, not an hour", "2025-03-30 01:59:00",
                  {{at(2025, 3, 30, 3, 0, 20), kSummer}}, 1, "2025-03-30 03:00:20", "2025-03-31 01:59:00"},
             Case{"the hour shown twice fires once", "2025-10-26 02:30:00",
                  {{at(2025, 10, 26, 2, 30, 20), kSummer}, {at(2025, 10, 26, 2, 30, 20), kWinter}}, 1,
                  "2025-10-26 02:30:20", "2025-10-27 02:30:00"},
             Case{"a time set in the second showing fires in it", "2025-10-26 02:30:00",
                  {{at(2025, 10, 26, 2, 30, 20), kWinter}}, 1, "2025-10-26 02:30:20", "2025-10-27 02:30:00"},
         }) {
        SCOPED_TRACE(c.what);
        execute("DELETE FROM reminders");
        // Characters 11 to 15 of "YYYY-MM-DD HH:MM:SS" give the HH:MM used as time_of_day.
        const auto id = add_reminder("daily", c.next_fire_at, std::string(c.next_fire_at).substr(11, 5));
        const auto before = journal.lines().size();
        for (const Pass& pass : c.passes) {
            // The offset picks which showing of a wall time the clock reads.
            clock.set(pass.now, pass.utc_offset);
            ReminderLoop(app()).run_pass();
        }
        EXPECT_EQ(journal.lines().size() - before, 5u * std::size_t(c.alerts));
        EXPECT_EQ(column(id, "last_fired_at"), c.last_fired_at);
        EXPECT_EQ(column(id, "next_fire_at"), c.next_after);
    }
}

}  // namespace
}  // namespace korvane::testing
