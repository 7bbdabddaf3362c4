/*
 * Each test drives SummaryLoop one pass at a time: it sets the fixture clock, changes settings,
 * runs run_pass, then reads what happened. The results come from three places: the keys of started
 * jobs in the journal's summary-started events, the daily and weekly markers and the retry time in
 * shared state, and the captured log. Settings start with a key, a daily time of 00:15 and no
 * weekly time. A job is made to fail by pointing markdown_dir at a regular file instead of a
 * folder, and made to work again by pointing it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tasks/summary_loop.hpp"
#include "tasks/task_fault.hpp"
#include "tasks/task_fixture.hpp"
#include "util/atomic_file.hpp"

namespace korvane::testing {
namespace {

using namespace std::chrono;

class SummaryScheduler : public TaskFixture {
protected:
    SummaryScheduler() {
        // With a key and no entries a job makes no request; a file where the folder should be makes it fail.
        change_settings([&](Settings& s) {
            s.api_key = "sk-test";
            s.markdown_dir = (dir / "md").string();
            s.summary_time = "00:15";
            // An empty time means the weekly job never comes due, so only the daily job starts
            // unless a test sets a weekly time.
            s.weekly_summary_time = "";
        });
    }

    void pass_at(LocalDateTime when) {
        clock.set(when);
        // Each call builds a fresh SummaryLoop, so passes made through this helper share nothing
        // kept inside a loop object, only what shared state holds.
        SummaryLoop(app()).run_pass();
    }

    // The keys of the jobs started so far, in order.
    std::vector<std::string> started() const {
        std::vector<std::string> keys;
        for (const std::string& line : journal.lines()) {
            // The prefix is 22 characters long, so what remains is the event's JSON payload, a
            // quoted key such as "2025-03-09".
            if (line.rfind("event:summary-started ", 0) == 0) keys.push_back(line.substr(22));
        }
        return keys;
    }

    void make_jobs_fail() {
        // The regular file "blocker" is later used as the markdown folder, which fails with "Not a
        // directory (os error 20)"; an ASSERT here returns only from this helper.
        ASSERT_TRUE(replace_file_atomically(dir / "blocker", dir / "blocker.tmp", "x"));
        change_settings([&](Settings& s) { s.markdown_dir = (dir / "blocker").string(); });
    }
    void make_jobs_work() {
        change_settings([&](Settings& s) { s.markdown_dir = (dir / "md").string(); });
    }

    std::optional<std::string> last_daily_run() { return **state->last_daily_run.lock(); }
    std::optional<LocalDateTime> daily_retry_after() { return **state->daily_retry_after.lock(); }
};

TEST_F(SummaryScheduler, RunsTheDailyJobForThePreviousDayWhenTheMinuteMatches) {
    struct Case {
        const char* summary_time;
        LocalDateTime pass;
        std::vector<std::string> started;
    };
    // The cases show several rules. Spaces around the time are ignored, and any second of the
    // minute matches (00:15:50). "0:15" without its leading zero never matches. An empty time
    // never runs. A pass at 00:16 does not catch up on 00:15. The first day of a month or year
    // summarises the last day of the one before.
    for (const Case& c : {Case{" 00:15 ", at(2025, 3, 10, 0, 15, 50), {R"("2025-03-09")"}},
                          Case{"0:15", at(2025, 3, 10, 0, 15, 0), {}},
                          Case{"", at(2025, 3, 10, 0, 0, 0), {}},
                          Case{"00:15", at(2025, 3, 10, 0, 16, 15), {}},
                          Case{"00:15", at(2025, 3, 1, 0, 15, 0), {R"("2025-02-28")"}},
                          Case{"00:15", at(2025, 1, 1, 0, 15, 0), {R"("2024-12-31")"}}}) {
        SCOPED_TRACE(c.summary_time);
        *state->last_daily_run.lock().value() = std::nullopt;
        const auto before = started().size();
        change_settings([&](Settings& s) { s.summary_time = c.summary_time; });
        pass_at(c.pass);
        const auto all = started();
        // Only the keys started by this case are compared, since the journal keeps those of
        // earlier cases.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.started);
    }
}

TEST_F(SummaryScheduler, NothingRunsWithoutAKey) {
    change_settings([](Settings& s) {
        s.api_key = "  ";
        s.weekly_summary_day = 1;
        s.weekly_summary_time = "00:15";
    });
    // The pass meets both the daily and the weekly time, yet a key of only spaces counts as none.
    pass_at(at(2025, 3, 10, 0, 15));
    EXPECT_TRUE(journal.lines().empty());
}

TEST_F(SummaryScheduler, RunsOnceADayAndLogsTheOutcome) {
    LogCapture log;
    pass_at(at(2025, 3, 10, 0, 15, 5));
    pass_at(at(2025, 3, 10, 0, 15, 35));
    EXPECT_EQ(started(), std::vector<std::string>{R"("2025-03-09")"});
    // The marker holds the date of the pass, not the summarised day; that is why the second pass
    // 30 seconds later starts nothing.
    EXPECT_EQ(last_daily_run(), "2025-03-10");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::tasks|info|每日汇总完成: 2025-03-09"});
}

TEST_F(SummaryScheduler, AMorningFailureClearsTheMarkerAndHoldsOffForTenMinutes) {
    LogCapture log;
    make_jobs_fail();
    pass_at(at(2025, 3, 10, 0, 15, 5));
    EXPECT_EQ(last_daily_run(), std::nullopt);
    // The hold-off runs from the pass time: 00:15:05 plus ten minutes gives 00:25:05.
    EXPECT_EQ(daily_retry_after(), at(2025, 3, 10, 0, 25, 5));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "korvane_lib::tasks|warning|每日汇总失败: Not a directory (os error 20)");

    make_jobs_work();
    // Both the cleared marker and the hold-off are in play here; the count stays at 1.
    pass_at(at(2025, 3, 10, 0, 15, 35));  // same minute, still inside the ten minutes
    EXPECT_EQ(started().size(), 1u);

    change_settings([](Settings& s) { s.summary_time = "09:00"; });
    // Once past the hold-off, a later daily time on the same date runs again, still for
    // 2025-03-09, and success sets the marker.
    pass_at(at(2025, 3, 10, 9, 0, 10));
    EXPECT_EQ(started(), (std::vector<std::string>{R"("2025-03-09")", R"("2025-03-09")"}));
    EXPECT_EQ(last_daily_run(), "2025-03-10");
}

TEST_F(SummaryScheduler, AnAfternoonFailureKeepsTheMarkerForTheRestOfTheDay) {
    make_jobs_fail();
    change_settings([](Settings& s) { s.summary_time = "13:00"; });
    pass_at(at(2025, 3, 10, 13, 0, 5));
    // Unlike the morning case, the marker is set to today and no retry time is kept, so the day
    // counts as done.
    EXPECT_EQ(last_daily_run(), "2025-03-10");
    EXPECT_EQ(daily_retry_after(), std::nullopt);

    make_jobs_work();
    pass_at(at(2025, 3, 10, 13, 0, 35));
    EXPECT_EQ(started().size(), 1u);
    pass_at(at(2025, 3, 11, 13, 0, 5));  // the next day runs as usual
    EXPECT_EQ(started().size(), 2u);
}

TEST_F(SummaryScheduler, TheDayAfterASpringForwardSummarisesTheDayBefore) {
    const ScopedTimeZone berlin("Europe/Berlin");
    // 2025-03-30 had 23 hours in Berlin; 24 hours before 2025-03-31 00:15 is still 2025-03-29.
    pass_at(at(2025, 3, 31, 0, 15));
    EXPECT_EQ(started(), std::vector<std::string>{R"("2025-03-30")"});
    // The 25-hour day in October also maps back by one calendar day: 2025-10-27 00:15 gives
    // 2025-10-26.
    EXPECT_EQ(SummaryLoop::daily_key(at(2025, 10, 27, 0, 15)), "2025-10-26");
}

TEST_F(SummaryScheduler, ATimeTheClocksSkipIsMetWhenTheGapEndsAndTheRepeatedHourRunsOnce) {
    const ScopedTimeZone berlin("Europe/Berlin");  // 02:00 -> 03:00 on Sunday 03-30, 03:00 -> 02:00 on 10-26
    change_settings([](Settings& s) {
        s.summary_time = "02:30";
        s.weekly_summary_day = 7;
        s.weekly_summary_time = "02:15";
    });
    pass_at(at(2025, 3, 30, 1, 59, 50));
    // 02:30 and Sunday 02:15 do not exist on 03-30, so the first pass after the gap starts both:
    // the daily job for 03-29, then the weekly one for W12, the week before the one that 03-30
    // closes.
    pass_at(at(2025, 3, 30, 3, 0, 20));
    // Later passes in the same and the next minute start nothing more, since both markers are set.
    pass_at(at(2025, 3, 30, 3, 0, 50));
    pass_at(at(2025, 3, 30, 3, 1, 20));
    EXPECT_EQ(started(), (std::vector<std::string>{R"("2025-03-29")", R"("2025-W12")"}));

    // A day without a change keeps the exact minute.
    pass_at(at(2025, 3, 31, 3, 0, 20));
    // On 03-31 02:30 exists, so 03:00 is not taken as the configured time.
    EXPECT_EQ(started().size(), 2u);

    // The second 02:30 of the night the clocks go back is the same day's time, met already: after a
    // success as after a failure.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        const LocalDateTime night = fails ? at(2026, 10, 25, 2, 30, 10) : at(2025, 10, 26, 2, 30, 10);
        if (fails) make_jobs_fail();
        const auto before = started().size();
        // The same local 02:30:10 is set with 7200 and then 3600 seconds, Berlin's summer and
        // winter offsets, so the second pass falls in the repeated hour.
        clock.set(night, seconds{7200});
        SummaryLoop(app()).run_pass();
        clock.set(night, seconds{3600});
        SummaryLoop(app()).run_pass();
        // One start per night: the repeated 02:30 neither reruns a success nor retries a failure.
        EXPECT_EQ(started().size() - before, 1u);
    }
}

TEST_F(SummaryScheduler, TheWeeklyJobRunsOnItsIsoWeekdayForThePreviousWeek) {
    struct Case {
        std::uint8_t configured_day;
        LocalDateTime pass;
        std::vector<std::string> started;
    };
    for (const Case& c : {Case{0, at(2025, 3, 10, 0, 15), {R"("2025-W10")"}},   // 0 counts as Monday
                          Case{1, at(2025, 3, 11, 0, 15), {}},
                          Case{9, at(2025, 3, 16, 0, 15), {R"("2025-W10")"}},   // above 7 counts as Sunday
                          Case{7, at(2025, 3, 9, 0, 15), {R"("2025-W09")"}}}) {  // a Sunday: the week before
        SCOPED_TRACE(int(c.configured_day));
        *state->last_weekly_run.lock().value() = std::nullopt;
        change_settings([&](Settings& s) {
            s.summary_time = "";
            s.weekly_summary_day = c.configured_day;
            // The leading space is ignored, and the empty daily time keeps the daily job from
            // starting.
            s.weekly_summary_time = " 00:15";
        });
        const auto before = started().size();
        pass_at(c.pass);
        const auto all = started();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.started);
    }
}

TEST_F(SummaryScheduler, ALongDailyJobDoesNotMakeTheWeeklyTestMissItsMinute) {
    LogCapture log;
    change_settings([](Settings& s) {
        s.weekly_summary_day = 1;
        s.weekly_summary_time = "00:15";
    });
    events.on_emit = [&](std::string_view event, const std::string&) {
        // Each start moves the clock on three minutes, so after the daily job it reads 00:18:10,
        // past the weekly minute.
        if (event == "summary-started") clock.advance(minutes(3));
    };
    pass_at(at(2025, 3, 10, 0, 15, 10));
    // The weekly job still starts after the daily one, so its time check is not made against the
    // clock as the daily job left it.
    EXPECT_EQ(started(), (std::vector<std::string>{R"("2025-03-09")", R"("2025-W10")"}));
    EXPECT_EQ(**state->last_weekly_run.lock(), "2025-W10");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"korvane_lib::tasks|info|每日汇总完成: 2025-03-09",
                                                     "korvane_lib::tasks|info|每周汇总完成: 2025-W10"}));
}

TEST_F(SummaryScheduler, APoisonedMarkerEndsTheSchedulerWithOneErrorLine) {
    LogCapture log;
    poison(state->last_daily_run);
    clock.set(at(2025, 3, 10, 0, 15));
    // A pass that finds the marker's lock poisoned throws TaskFault instead of starting a job.
    EXPECT_THROW(SummaryLoop(app()).run_pass(), TaskFault);
    // A default stop_token has no stop state and can never be stopped, so this returns only
    // because the fault ends the loop.
    summary_loop(app(), std::stop_token{});  // returns: the loop has ended
    // In all, a single 30-second wait is asked for.
    EXPECT_EQ(sleeper.waits(), std::vector<milliseconds>{seconds(30)});
    EXPECT_TRUE(started().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "korvane_lib::tasks|error|summary_loop ended: poisoned lock: another task failed inside"});
}

TEST_F(SummaryScheduler, AFailureRepeatedDayAfterDayIsLoggedOnceThenItsEnd) {
    LogCapture log;
    make_jobs_fail();
    change_settings([](Settings& s) { s.summary_time = "13:00"; });
    // One loop object runs all three days, so whatever it counts from one pass to the next carries
    // over.
    SummaryLoop loop(app());
    for (const unsigned day : {10u, 11u, 12u}) {
        if (day == 12) make_jobs_work();
        clock.set(at(2025, 3, day, 13, 0, 5));
        // The 13:00 failures keep the marker, so each day gets one attempt. Only the first failure
        // is logged, and the success on day 12 (for 03-11) logs the completion and then the end of
        // the two failures.
        loop.run_pass();
    }
    EXPECT_EQ(started().size(), 3u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "korvane_lib::tasks|warning|每日汇总失败: Not a directory (os error 20)",
                               "korvane_lib::tasks|info|每日汇总完成: 2025-03-11",
                               "korvane_lib::tasks|info|daily summary resumed after 2 failures"}));
}

}  // namespace
}  // namespace korvane::testing
