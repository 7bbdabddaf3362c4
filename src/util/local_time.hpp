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

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime local_now() const = 0;
};

// Reads the system clock and converts it with the process's time zone (TZ).
class SystemClock final : public Clock {
public:
    LocalDateTime local_now() const override;
};

// The process-wide system clock, for callers that are not handed one.
const Clock& system_clock();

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
