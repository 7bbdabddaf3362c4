#pragma once
// When a reminder fires next. All times are local date-times without a zone, so a daylight-saving
// change never moves a reminder's clock time.

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/local_time.hpp"

namespace korvane::db {

// kind "once": fire_date at time_of_day, even when that lies in the past.
// kind "daily": today at time_of_day when that is still later than now, else the next day.
// kind "weekly": the next day with the weekday (0 = Sunday; any integer, taken modulo 7) at
//   time_of_day, today only when that is still later than now, else a week on.
// time_of_day is exactly "HH:MM" and fire_date exactly "YYYY-MM-DD"; an unusable input or any other
// kind (case counts) gives none.
std::optional<LocalDateTime> compute_next_fire(const Clock& clock, std::string_view kind,
                                               std::string_view time_of_day, std::optional<std::int64_t> weekday,
                                               std::optional<std::string_view> fire_date);

}  // namespace korvane::db
