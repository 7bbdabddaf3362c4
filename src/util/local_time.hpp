#pragma once
// Local wall-clock time without a zone. Every stored time stamp is local text "%Y-%m-%d %H:%M:%S";
// date arithmetic is done on calendar days (never time_t + 86400), so a daylight-saving change
// cannot move a clock time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// A local date and time held as if it were UTC: the fields are the local calendar and clock.
using LocalDateTime = std::chrono::sys_time<std::chrono::microseconds>;
// A real moment, as time since the epoch (UTC).
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// One reading of the clock: the local date-time and the zone's offset from UTC at that moment. The
// offset tells the two showings of a local time apart in the hour that a change back repeats.
struct ZonedTime {
    LocalDateTime local;
    std::chrono::seconds utc_offset{0};

    Instant instant() const { return Instant{local.time_since_epoch() - utc_offset}; }
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ZonedTime zoned_now() const = 0;
    LocalDateTime local_now() const { return zoned_now().local; }
};

// Reads the system clock and converts it with the process's time zone (TZ).
class SystemClock final : public Clock {
public:
    ZonedTime zoned_now() const override;
};

// The process-wide system clock, for callers that are not handed one.
const Clock& system_clock();

// What a local date-time stands for in the process's time zone (TZ).
struct ResolvedLocalTime {
    // As given; for a time the clocks skipped (the hour a change forward leaves out), the end of
    // that gap, which is when such a time is met.
    LocalDateTime local;
    // The first and the last moment that show `local`: the same moment except in the hour that a
    // change back repeats.
    Instant earliest;
    Instant latest;
};
ResolvedLocalTime resolve_local_time(LocalDateTime local);

// Real time from the local date-time `then` to `now`, however the zone's offset changed between:
// a time inside a gap counts from the end of the gap, and a time shown twice from its latest showing
// that is not after `now`.
std::chrono::microseconds real_time_since(LocalDateTime then, const ZonedTime& now);

// "%Y-%m-%d %H:%M:%S" (fraction dropped).
std::string format_timestamp(LocalDateTime t);
// "%Y-%m-%d".
std::string format_date(std::chrono::year_month_day d);
std::string now_timestamp(const Clock& clock);

std::chrono::year_month_day date_of(LocalDateTime t);
LocalDateTime at_time(std::chrono::year_month_day d, std::chrono::minutes time_of_day);

// Strict readers: exactly "YYYY-MM-DD" / "HH:MM" with values in range, nothing after.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);
std::optional<std::chrono::minutes> parse_time_of_day(std::string_view text);

}  // namespace korvane
