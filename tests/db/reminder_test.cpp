/*
 * Tests reminder scheduling and storage. compute_next_fire's rules for the daily, weekly and once
 * kinds are checked against a fake clock, and the system clock's local reading against the C
 * library in a set zone. The store's due query and row mapping are checked, including the typed
 * errors raised for bad column values. The with_db wrappers run each reminder step on a connection
 * held in a Guarded lock. Task tests read state back through the fixture's own connection, so rows
 * can still be checked after a throwing task poisons the guarded lock.
 */
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>

#include "db/next_fire.hpp"
#include "db/reminder_store.hpp"
#include "db/reminder_tasks.hpp"
#include "db/with_db.hpp"
#include "db_test_support.hpp"

namespace korvane::db::testing {
namespace {

using namespace std::chrono;
using korvane::testing::ScopedTimeZone;

// Weekday extremes, used to check that any int64 reduces modulo 7 to a real day.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Runs compute_next_fire on a clock fixed at now and formats the result, or gives "none" when
// there is no next fire, so each case is one string comparison.
std::string next_fire_text(LocalDateTime now, std::string_view kind, std::string_view time_of_day,
                           std::optional<std::int64_t> weekday = std::nullopt,
                           std::optional<std::string_view> fire_date = std::nullopt) {
    const FakeClock clock(now);
    const auto next = compute_next_fire(clock, kind, time_of_day, weekday, fire_date);
    return next ? format_timestamp(*next) : "none";
}

TEST(ComputeNextFire, Daily) {
    struct Case {
        LocalDateTime now;
        std::string expected;
    };
    // With daily 08:00, 07:59:59.999999 still fires today. From 08:00:00 on, any fraction or
    // seconds push the fire to tomorrow. The next day also rolls over a year end, a non-leap
    // February to 03-01, and a leap February to 02-29.
    const Case cases[] = {
        {at(2025, 3, 10, 7, 59, 59), "2025-03-10 08:00:00"},
        {at(2025, 3, 10, 7, 59, 59) + microseconds(999'999), "2025-03-10 08:00:00"},
        {at(2025, 3, 10, 8, 0, 0), "2025-03-11 08:00:00"},  // equal to the second counts as passed
        {at(2025, 3, 10, 8, 0, 0) + milliseconds(500), "2025-03-11 08:00:00"},
        {at(2025, 3, 10, 8, 0, 59), "2025-03-11 08:00:00"},
        {at(2025, 12, 31, 9, 0, 0), "2026-01-01 08:00:00"},
        {at(2025, 2, 28, 9, 0, 0), "2025-03-01 08:00:00"},
        {at(2024, 2, 28, 9, 0, 0), "2024-02-29 08:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_fire_text(c.now, "daily", "08:00"), c.expected) << format_timestamp(c.now);
    }
}

TEST(ComputeNextFire, Weekly) {
    const LocalDateTime monday_after = at(2025, 3, 10, 9, 0, 0);  // 2025-03-10 is a Monday
    struct Case {
        LocalDateTime now;
        std::optional<std::int64_t> weekday;
        std::string expected;
    };
    // Weekdays count Sunday as 0 or 7 and Monday as 1; values outside 0 to 6 wrap modulo 7 with
    // negatives folded upward. So 8 is Monday, and a Monday before 08:00 fires that day. Saturday
    // 03-29 asking for 2 (Tuesday) crosses the month to 04-01. A missing weekday gives none.
    const Case cases[] = {
        {monday_after, 1, "2025-03-17 08:00:00"},
        {at(2025, 3, 10, 7, 0, 0), 1, "2025-03-10 08:00:00"},
        {at(2025, 3, 10, 8, 0, 0), 1, "2025-03-17 08:00:00"},
        {at(2025, 3, 9, 9, 0, 0), 1, "2025-03-10 08:00:00"},  // asked on a Sunday
        {monday_after, 0, "2025-03-16 08:00:00"},
        {monday_after, 7, "2025-03-16 08:00:00"},            // 7 is Sunday
        {monday_after, -1, "2025-03-15 08:00:00"},           // -1 is Saturday
        {monday_after, 8, "2025-03-17 08:00:00"},
        {monday_after, kMax, "2025-03-16 08:00:00"},         // INT64_MAX = 0 modulo 7
        {monday_after, kMin, "2025-03-15 08:00:00"},         // INT64_MIN = 6 modulo 7
        {at(2025, 3, 29, 12, 0, 0), 2, "2025-04-01 08:00:00"},
        {monday_after, std::nullopt, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_fire_text(c.now, "weekly", "08:00", c.weekday), c.expected)
            << format_timestamp(c.now) << " weekday " << c.weekday.value_or(-99);
    }
}

TEST(ComputeNextFire, OnceIsNeverComparedWithNow) {
    const LocalDateTime now = at(2025, 3, 10, 9, 0, 0);
    struct Case {
        std::optional<std::string_view> fire_date;
        std::string expected;
    };
    // A once reminder fires at its stored date and time even when that is already past. Impossible
    // dates (02-30, 02-29 in 2025), an unpadded month or a trailing space give none. The weekday 3
    // passed along has no effect.
    const Case cases[] = {
        {"2020-01-01", "2020-01-01 09:30:00"}, {"2030-06-15", "2030-06-15 09:30:00"},
        {"2024-02-29", "2024-02-29 09:30:00"}, {std::nullopt, "none"},
        {"2025-02-30", "none"},                {"2025-02-29", "none"},
        {"2025-2-1", "none"},                  {"2025-01-01 ", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_fire_text(now, "once", "09:30", 3, c.fire_date), c.expected) << c.fire_date.value_or("<none>");
    }
}

TEST(ComputeNextFire, UnusableTimeOrKindGivesNone) {
    const LocalDateTime now = at(2025, 3, 10, 9, 0, 0);
    // Each malformed time gives none for every kind, even though the weekday and fire date given
    // are valid: out of range, 24:00, unpadded, a wrong separator, a trailing space, empty, or no
    // colon.
    for (const char* time_of_day : {"25:00", "24:00", "08:60", "8.30", "08:00 ", "8:00", "", "0800"}) {
        for (const char* kind : {"once", "daily", "weekly"}) {
            EXPECT_EQ(next_fire_text(now, kind, time_of_day, 1, "2025-03-11"), "none") << kind << " " << time_of_day;
        }
    }
    // Kind is matched exactly: case, trailing spaces and unknown kinds all give none.
    for (const char* kind : {"Daily", "WEEKLY", "once ", "", "hourly"}) {
        EXPECT_EQ(next_fire_text(now, kind, "08:00", 1, "2025-03-11"), "none") << kind;
    }
}

TEST(ComputeNextFire, DailyKeepsItsClockTimeAcrossDaylightSavingChanges) {
    const ScopedTimeZone berlin("Europe/Berlin");  // the clocks go forward on 03-30, back on 10-26
    EXPECT_EQ(next_fire_text(at(2025, 3, 29, 9, 0, 0), "daily", "08:00"), "2025-03-30 08:00:00");
    // 02:30 does not occur on the Berlin clock that night, yet the result still reads 02:30, so
    // the calculation stays on wall-clock fields without converting through the zone.
    EXPECT_EQ(next_fire_text(at(2025, 3, 30, 1, 0, 0), "daily", "02:30"), "2025-03-30 02:30:00");
    EXPECT_EQ(next_fire_text(at(2025, 10, 25, 9, 0, 0), "daily", "08:00"), "2025-10-26 08:00:00");
    // Weekday 0 from Monday 03-24 lands on Sunday 03-30, the changeover day, still at 08:00.
    EXPECT_EQ(next_fire_text(at(2025, 3, 24, 9, 0, 0), "weekly", "08:00", 0), "2025-03-30 08:00:00");
}

TEST(SystemClock, ReadsLocalTimeInTheProcessZone) {
    const ScopedTimeZone berlin("Europe/Berlin");
    // Up to ten tries to bracket local_now within one second, so it can be compared to the
    // formatted seconds exactly.
    for (int attempt = 0; attempt < 10; ++attempt) {
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_REALTIME, &before);
        const LocalDateTime now = system_clock().local_now();
        clock_gettime(CLOCK_REALTIME, &after);
        if (before.tv_sec != after.tv_sec) continue;  // a second boundary passed: read again

        tm local{};
        // localtime_r applies the same process zone that ScopedTimeZone set.
        localtime_r(&before.tv_sec, &local);
        char expected[32];
        strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
        EXPECT_EQ(format_timestamp(now), expected);
        // The zone is really in force (not a silent fall-back to UTC).
        EXPECT_TRUE(local.tm_gmtoff == 3600 || local.tm_gmtoff == 7200) << local.tm_gmtoff;
        return;
    }
    FAIL() << "could not read the clock within one second";
}

// --- the store ---

class ReminderStoreTest : public StoreTest {
protected:
    // Values are spliced into the SQL text, so titles must hold no single quote. Every row is a
    // daily 08:00 reminder with one fixed created_at; only title, next fire and enabled vary.
    void put(std::string_view title, std::string_view next_fire_at, int enabled = 1) {
        exec(db(), "INSERT INTO reminders (title, kind, time_of_day, next_fire_at, enabled, created_at) VALUES ('" +
                       std::string(title) + "', 'daily', '08:00', '" + std::string(next_fire_at) + "', " +
                       std::to_string(enabled) + ", '2025-02-01 10:00:00')");
    }
};

std::vector<std::string> titles_of(const std::vector<Reminder>& reminders) {
    std::vector<std::string> titles;
    for (const Reminder& r : reminders) titles.push_back(r.title);
    return titles;
}

// Due means enabled = 1 and next_fire_at <= now, earliest first. The fixed timestamp format makes
// text order chronological, so 02-28 23:59:59 comes before 03-01 07:00:00.
TEST_F(ReminderStoreTest, DueMeansEnabledAndNotLaterThanNowEarliestFirst) {
    put("at now", "2025-03-01 08:00:00");
    put("earlier", "2025-03-01 07:00:00");
    put("disabled", "2025-03-01 06:00:00", 0);
    put("one second late", "2025-03-01 08:00:01");
    put("day before", "2025-02-28 23:59:59");
    put("enabled other than 1", "2025-03-01 05:00:00", 2);  // the due query asks for exactly 1
    auto due = list_due_reminders(db(), "2025-03-01 08:00:00");
    ASSERT_TRUE(due.ok()) << due.error();
    EXPECT_EQ(titles_of(*due), (std::vector<std::string>{"day before", "earlier", "at now"}));
}

// Row 2 stores enabled 2 yet maps to true, and its NULL columns map to nullopt. Id 3 has no row
// and gives ok with an empty optional, not an error.
TEST_F(ReminderStoreTest, RowMapping) {
    exec(db(), "INSERT INTO reminders (id, title, note, kind, time_of_day, weekday, fire_date, next_fire_at, enabled, "
               "last_fired_at, created_at) VALUES "
               "(1, '喝水', 'n', 'weekly', '08:00', 3, '2025-03-01', '2025-03-05 08:00:00', 1, "
               "'2025-02-26 08:00:00', '2025-02-01 10:00:00'), "
               "(2, 't', '', 'daily', '09:00', NULL, NULL, '2025-03-02 09:00:00', 2, NULL, '2025-02-01 10:00:00')");
    const Reminder full{1, "喝水", "n", "weekly", "08:00", 3, "2025-03-01", "2025-03-05 08:00:00", true,
                        "2025-02-26 08:00:00", "2025-02-01 10:00:00"};
    const Reminder sparse{2, "t", "", "daily", "09:00", std::nullopt, std::nullopt, "2025-03-02 09:00:00", true,
                          std::nullopt, "2025-02-01 10:00:00"};
    struct Case {
        std::int64_t id;
        std::optional<Reminder> expected;
    };
    for (const Case& c : {Case{1, full}, Case{2, sparse}, Case{3, std::nullopt}}) {
        auto found = find_reminder_by_id(db(), c.id);
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(*found, c.expected) << c.id;
    }
}

TEST(ReminderRows, AMissingOrWrongValueFailsTheQuery) {
    // The real table refuses NULL titles; a table without constraints lets the reader meet one.
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.ok());
    exec(*opened, "CREATE TABLE reminders (id, title, note, kind, time_of_day, weekday, fire_date, next_fire_at, "
                  "enabled, last_fired_at, created_at)");
    struct Case {
        std::string values;
        std::string error;
        bool due;  // whether the due query selects the row at all
    };
    const Case cases[] = {
        {"1, NULL, '', 'daily', '08:00', NULL, NULL, 'a', 1, NULL, 'c'", "column 1 (title): expected text, found null",
         true},
        {"1, 't', '', 'daily', '08:00', '3', NULL, 'a', 1, NULL, 'c'",
         "column 5 (weekday): expected integer or null, found text", true},
        {"1, 't', '', 'daily', '08:00', NULL, NULL, 'a', 1, X'41', 'c'",
         "column 9 (last_fired_at): expected text or null, found blob", true},
        {"1, 't', '', 'daily', '08:00', NULL, NULL, 'a', NULL, NULL, 'c'",
         "column 8 (enabled): expected integer, found null", false},
    };
    for (const Case& c : cases) {
        // Each round re-inserts a valid row 0 beside the bad row 1. With now "z", both
        // next_fire_at texts ('0', 'a') compare below it, so both rows are due. One bad row then
        // fails the whole list rather than being skipped.
        exec(*opened, "DELETE FROM reminders; INSERT INTO reminders VALUES (0, 'fine', '', 'daily', '08:00', NULL, "
                      "NULL, '0', 1, NULL, 'c'), (" + c.values + ")");
        auto due = list_due_reminders(*opened, "z");
        // The NULL-enabled row fails enabled = 1 and is never read by the due query, so listing
        // succeeds; lookup by id still reads it and fails.
        if (c.due) {
            EXPECT_FALSE(due.ok()) << c.values;
            if (!due.ok()) {
                EXPECT_EQ(due.error(), c.error) << c.values;
            }
        } else {
            EXPECT_TRUE(due.ok()) << c.values;
        }
        auto found = find_reminder_by_id(*opened, 1);
        ASSERT_FALSE(found.ok()) << c.values;
        EXPECT_EQ(found.error(), c.error) << c.values;
    }
}

// --- the reminder loop's steps under the shared mutex ---

class ReminderTasksTest : public ReminderStoreTest {
protected:
    void SetUp() override {
        ReminderStoreTest::SetUp();
        // Stops if the base setup failed fatally, before using its connection.
        if (HasFatalFailure()) return;
        // Id 1 is due at 08:00 and id 2 at 09:00; both are daily rows, and only the title says
        // once.
        put("daily", "2025-03-01 08:00:00");
        put("once", "2025-03-01 09:00:00");
        auto opened = Connection::open((dir.path() / "korvane.db").string(), clock);
        ASSERT_TRUE(opened.ok()) << opened.error();
        // A second connection on the same file goes inside Guarded; the with_db wrappers lock it
        // for each step.
        shared = std::make_unique<Guarded<Connection>>(std::move(*opened));
    }

    // The reminder as the loop would have read it, through the test's own connection.
    Reminder row(std::int64_t id) {
        auto found = find_reminder_by_id(db(), id);
        if (!found || !*found) {
            ADD_FAILURE() << "no reminder " << id;
            // After recording the failure, a default Reminder lets the test continue.
            return Reminder{};
        }
        return **found;
    }

    // Read through the test's own connection, so that a poisoned shared one can still be checked.
    Rows state() {
        // coalesce turns NULL into the text 'NULL' so it fits in a row of strings.
        return query(db(), "SELECT id, next_fire_at, enabled, coalesce(last_fired_at, 'NULL') FROM reminders ORDER BY id");
    }

    std::unique_ptr<Guarded<Connection>> shared;
};

TEST_F(ReminderTasksTest, EachStepChangesItsReminderOnly) {
    // At 08:30 only id 1 is due; id 2 waits until 09:00.
    auto due = with_db_list_due_reminders(*shared, "2025-03-01 08:30:00");
    ASSERT_TRUE(due.ok()) << due.error();
    EXPECT_EQ(titles_of(*due), (std::vector<std::string>{"daily"}));

    // Marking fired with a next time moves next_fire_at and keeps the reminder enabled. With
    // nullopt, next_fire_at stays and enabled drops to 0, as row 2 shows.
    ASSERT_TRUE(with_db_mark_reminder_fired(*shared, row(1), "2025-03-01 08:00:05", "2025-03-02 08:00:00").ok());
    ASSERT_TRUE(with_db_mark_reminder_fired(*shared, row(2), "2025-03-01 09:00:05", std::nullopt).ok());
    EXPECT_EQ(state(), (Rows{{"1", "2025-03-02 08:00:00", "1", "2025-03-01 08:00:05"},
                             {"2", "2025-03-01 09:00:00", "0", "2025-03-01 09:00:05"}}));

    // Reschedule changes only next_fire_at, and disable changes only enabled; last_fired_at keeps
    // its earlier value.
    ASSERT_TRUE(with_db_reschedule_reminder(*shared, row(2), "2025-04-01 09:00:00").ok());
    ASSERT_TRUE(with_db_disable_reminder(*shared, row(1)).ok());
    EXPECT_EQ(state(), (Rows{{"1", "2025-03-02 08:00:00", "0", "2025-03-01 08:00:05"},
                             {"2", "2025-04-01 09:00:00", "0", "2025-03-01 09:00:05"}}));

    // An id without a row changes nothing and is no error.
    const Rows before = state();
    Reminder missing = row(1);
    missing.id = 99;
    // The updates match no row and still report success.
    EXPECT_TRUE(with_db_mark_reminder_fired(*shared, missing, "x", std::nullopt).ok());
    EXPECT_TRUE(with_db_mark_reminder_fired(*shared, missing, "x", "y").ok());
    EXPECT_TRUE(with_db_reschedule_reminder(*shared, missing, "y").ok());
    EXPECT_TRUE(with_db_disable_reminder(*shared, missing).ok());
    EXPECT_EQ(state(), before);
}

TEST_F(ReminderTasksTest, AStorageErrorIsReturnedAsTextAndLeavesTheLockUsable) {
    // The callback's prepare error comes back as the Status text, and the lock stays usable, as
    // the next call shows.
    auto failed = with_db(*shared, [](Connection& connection) -> Status {
        auto statement = Statement::prepare(connection, "SELECT nope FROM reminders");
        if (!statement) return fail(statement.error());
        return success();
    });
    EXPECT_EQ(failed.error(), "no such column: nope");
    EXPECT_TRUE(with_db_list_due_reminders(*shared, "2025-03-01 08:30:00").ok());
}

TEST_F(ReminderTasksTest, APoisonedLockRunsNothing) {
    // The throw leaves with_db and poisons the guard. After that, each wrapper below returns
    // kPoisonedLock and leaves the rows unchanged.
    EXPECT_THROW((void)with_db(*shared, [](Connection&) -> Status { throw std::runtime_error("fault in a task"); }),
                 std::runtime_error);
    const Rows before = state();

    EXPECT_EQ(with_db_list_due_reminders(*shared, "2025-03-01 08:30:00").error(), kPoisonedLock);
    EXPECT_EQ(with_db_mark_reminder_fired(*shared, row(1), "2025-03-01 08:00:05", std::nullopt).error(), kPoisonedLock);
    EXPECT_EQ(with_db_mark_reminder_fired(*shared, row(1), "2025-03-01 08:00:05", "2025-03-02 08:00:00").error(),
              kPoisonedLock);
    EXPECT_EQ(with_db_reschedule_reminder(*shared, row(2), "2025-04-01 09:00:00").error(), kPoisonedLock);
    EXPECT_EQ(with_db_disable_reminder(*shared, row(2)).error(), kPoisonedLock);
    // The flag shows the callback is not even entered once the lock is poisoned.
    bool ran = false;
    EXPECT_EQ(with_db(*shared, [&](Connection&) -> Status {
                  ran = true;
                  return success();
              }).error(),
              kPoisonedLock);
    EXPECT_FALSE(ran);
    EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace korvane::db::testing
