/*
 * Tests for strict time and date parsing, timestamp formatting, how local wall times resolve
 * across clock changes, Unicode trimming and UTF-8 checks, the JSON writer, and the Guarded lock
 * wrapper. Time-zone cases set the zone through ScopedTimeZone, so the expected instants follow
 * that zone's rules. Table-driven tests label each failure with the input text or a SCOPED_TRACE,
 * so the failing row can be identified. The Guarded tests separate a thrown exception, which
 * poisons the lock, from a returned error, which leaves it usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "json/writer.hpp"
#include "support/test_support.hpp"
#include "util/guarded.hpp"
#include "util/local_time.hpp"
#include "util/utf8.hpp"

namespace korvane {
namespace {

using namespace std::chrono;

TEST(LocalTime, StrictReadersRefuseWhatIsNotThePattern) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Rows check both range (24:00, 08:60) and exact shape: both fields must be two digits, the
    // separator must be a colon, trailing space is refused, and empty text fails.
    for (const Case c : {Case{"08:00", true}, Case{"23:59", true}, Case{"24:00", false},
                         Case{"08:60", false}, Case{"8:00", false}, Case{"08:00 ", false},
                         Case{"8.30", false}, Case{"", false}}) {
        EXPECT_EQ(parse_time_of_day(c.text).has_value(), c.ok) << c.text;
    }
    // A leap day is accepted only in a leap year (2024, not 2025). Unpadded fields and trailing
    // characters are refused.
    for (const Case c : {Case{"2024-02-29", true}, Case{"2025-02-29", false}, Case{"2025-02-30", false},
                         Case{"2025-13-01", false}, Case{"2025-2-1", false}, Case{"2025-01-32", false},
                         Case{"2025-01-01x", false}}) {
        EXPECT_EQ(parse_date(c.text).has_value(), c.ok) << c.text;
    }
}

TEST(LocalTime, FormatsFixedWidthAndDropsTheFraction) {
    // The 900000 µs are truncated, not rounded, so the output shows 07:05:03 rather than 07:05:04.
    const auto t = at_time(year{2025} / 3 / 9, hours{7} + minutes{5}) + seconds{3} + microseconds{900000};
    EXPECT_EQ(format_timestamp(t), "2025-03-09 07:05:03");
    // A year below 1000 is zero-padded to four digits.
    EXPECT_EQ(format_date(year{987} / 1 / 2), "0987-01-02");
}

TEST(LocalTime, ResolvesTimesTheClocksSkipOrShowTwice) {
    using korvane::testing::at;
    // `local` is the requested wall time, and `met` is the wall time at which it is actually
    // reached. `earliest` and `latest` are the UTC instants of its first and last showing; they
    // differ only inside a repeated hour.
    struct Case {
        const char* zone;
        LocalDateTime local;
        LocalDateTime met;
        Instant earliest;
        Instant latest;
    };
    // The instants are written as UTC date-times.
    for (const Case& c : {
             // Berlin goes from 02:00 to 03:00 on 2025-03-30 and from 03:00 back to 02:00 on 2025-10-26.
             Case{"Europe/Berlin", at(2025, 3, 30, 1, 59, 59), at(2025, 3, 30, 1, 59, 59), at(2025, 3, 30, 0, 59, 59),
                  at(2025, 3, 30, 0, 59, 59)},
             Case{"Europe/Berlin", at(2025, 3, 30, 2, 0, 0), at(2025, 3, 30, 3, 0, 0), at(2025, 3, 30, 1, 0, 0),
                  at(2025, 3, 30, 1, 0, 0)},
             Case{"Europe/Berlin", at(2025, 3, 30, 2, 30, 0), at(2025, 3, 30, 3, 0, 0), at(2025, 3, 30, 1, 0, 0),
                  at(2025, 3, 30, 1, 0, 0)},
             Case{"Europe/Berlin", at(2025, 3, 30, 3, 0, 0), at(2025, 3, 30, 3, 0, 0), at(2025, 3, 30, 1, 0, 0),
                  at(2025, 3, 30, 1, 0, 0)},
             Case{"Europe/Berlin", at(2025, 10, 26, 2, 30, 0), at(2025, 10, 26, 2, 30, 0), at(2025, 10, 26, 0, 30, 0),
                  at(2025, 10, 26, 1, 30, 0)},
             Case{"Europe/Berlin", at(2025, 10, 26, 3, 0, 0), at(2025, 10, 26, 3, 0, 0), at(2025, 10, 26, 2, 0, 0),
                  at(2025, 10, 26, 2, 0, 0)},
             // Half an hour forward at 02:00.
             Case{"Australia/Lord_Howe", at(2025, 10, 5, 2, 15, 0), at(2025, 10, 5, 2, 30, 0),
                  at(2025, 10, 4, 15, 30, 0), at(2025, 10, 4, 15, 30, 0)},
             Case{"America/New_York", at(2025, 11, 2, 1, 30, 0), at(2025, 11, 2, 1, 30, 0), at(2025, 11, 2, 5, 30, 0),
                  at(2025, 11, 2, 6, 30, 0)},
             Case{"UTC", at(2025, 3, 30, 2, 30, 0), at(2025, 3, 30, 2, 30, 0), at(2025, 3, 30, 2, 30, 0),
                  at(2025, 3, 30, 2, 30, 0)},
         }) {
        SCOPED_TRACE(std::string(c.zone) + " " + format_timestamp(c.local));
        const korvane::testing::ScopedTimeZone zone(c.zone);
        // The extra 250 µs must not change the result, since formatting drops it. For example,
        // Berlin 02:30 on 2025-03-30 lies in the gap, so it is met at 03:00 CEST, which is 01:00
        // UTC. On 2025-10-26, 02:30 shows first at UTC+2 (00:30 UTC) and again at UTC+1 (01:30
        // UTC).
        const ResolvedLocalTime resolved = resolve_local_time(c.local + microseconds{250});
        EXPECT_EQ(format_timestamp(resolved.local), format_timestamp(c.met));
        EXPECT_EQ(format_timestamp(resolved.earliest), format_timestamp(c.earliest));
        EXPECT_EQ(format_timestamp(resolved.latest), format_timestamp(c.latest));
    }
}

TEST(LocalTime, RealTimeSinceCountsSecondsThatPassedNotClockTimes) {
    using korvane::testing::at;
    const korvane::testing::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        LocalDateTime then;
        ZonedTime now;
        seconds since;
    };
    // Berlin's UTC offsets: one hour in winter, two hours in summer.
    constexpr seconds kWinter{3600};
    constexpr seconds kSummer{7200};
    for (const Case& c : {
             Case{at(2025, 3, 10, 8, 0, 0), {at(2025, 3, 10, 8, 0, 25), kWinter}, seconds{25}},
             // 02:30 does not exist that night: it is met when the gap ends at 03:00.
             Case{at(2025, 3, 30, 2, 30, 0), {at(2025, 3, 30, 3, 0, 20), kSummer}, seconds{20}},
             Case{at(2025, 3, 30, 1, 59, 0), {at(2025, 3, 30, 3, 0, 20), kSummer}, seconds{80}},
             // 02:30 shows twice: counted from the showing that is not after now.
             Case{at(2025, 10, 26, 2, 30, 0), {at(2025, 10, 26, 2, 30, 20), kSummer}, seconds{20}},
             Case{at(2025, 10, 26, 2, 30, 0), {at(2025, 10, 26, 2, 30, 20), kWinter}, seconds{20}},
             Case{at(2025, 10, 26, 2, 30, 0), {at(2025, 10, 26, 2, 10, 0), kWinter}, seconds{2400}},
             Case{at(2025, 10, 26, 1, 59, 0), {at(2025, 10, 26, 2, 0, 20), kWinter}, seconds{3680}},
         }) {
        SCOPED_TRACE(format_timestamp(c.then) + " -> " + format_timestamp(c.now.local));
        // Example: 01:59 on 2025-10-26 is 23:59 UTC the day before, and 02:00:20 winter time is
        // 01:00:20 UTC, giving 3680 s. For 02:30 against now 02:10 winter time, the summer showing
        // (00:30 UTC) is taken, so 01:10 UTC minus 00:30 UTC gives 2400 s.
        EXPECT_EQ(duration_cast<seconds>(real_time_since(c.then, c.now)), c.since);
    }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
    // U+3000 and U+00A0 count as white space alongside ASCII tabs and newlines.
    EXPECT_EQ(trim_unicode("\u3000 a b\t\n\u00a0"), "a b");
    EXPECT_EQ(trim_unicode("\u200bx\ufeff"), "\u200bx\ufeff");  // not White_Space
    EXPECT_EQ(trim_unicode("   "), "");
    EXPECT_FALSE(is_valid_utf8("\xc3\x28"));
    // These bytes would encode U+D800, which UTF-8 forbids.
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // a surrogate
    EXPECT_TRUE(is_valid_utf8("中文 😀"));
    // Truncated sequences are not trimmed away, and never read past the end.
    EXPECT_EQ(trim_unicode("\xc9"), "\xc9");
    EXPECT_EQ(trim_unicode(" \xe3\x80"), "\xe3\x80");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequiresAndFormatsNumbers) {
    std::string out;
    json::append_string(out, "\x01\n/\"\\中\x7f");
    EXPECT_EQ(out, "\"\\u0001\\n/\\\"\\\\中\x7f\"");
    // Whole numbers keep ".0", and NaN, which has no JSON literal, becomes null.
    EXPECT_EQ(json::format_double(0.0), "0.0");
    EXPECT_EQ(json::format_double(3.0), "3.0");
    EXPECT_EQ(json::format_double(-9.28759894459103e-07), "-9.28759894459103e-07");
    EXPECT_EQ(json::format_double(std::nan("")), "null");
}

TEST(Guarded, AFailureInsideTheLockPoisonsItForGood) {
    Guarded<int> value(1);
    // The exception leaves the block while `held` is still alive; that unwinding is what poisons
    // the lock.
    EXPECT_THROW(
        {
            auto held = value.lock();
            ASSERT_TRUE(held.ok());
            throw std::runtime_error("fault");
        },
        std::runtime_error);
    auto again = value.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), kPoisonedLock);
    // with_locked reports the poison through its returned Result.
    const Result<int> via = with_locked(value, [](int& v) -> Result<int> { return v; });
    EXPECT_EQ(via.error(), kPoisonedLock);
}

TEST(Guarded, AnOrdinaryErrorLeavesTheLockUsable) {
    Guarded<int> value(1);
    // A returned failing Status is passed back with its message, and the lock stays usable
    // afterwards.
    const Status failed = with_locked(value, [](int&) -> Status { return fail("db error"); });
    EXPECT_EQ(failed.error(), "db error");
    EXPECT_TRUE(value.lock().ok());
}

}  // namespace
}  // namespace korvane
