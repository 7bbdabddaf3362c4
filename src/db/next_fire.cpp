#include "db/next_fire.hpp"

namespace korvane::db {

using namespace std::chrono;

std::optional<LocalDateTime> compute_next_fire(const Clock& clock, std::string_view kind,
                                               std::string_view time_of_day, std::optional<std::int64_t> weekday,
                                               std::optional<std::string_view> fire_date) {
    const auto fire_time = parse_time_of_day(time_of_day);
    if (!fire_time) return std::nullopt;

    if (kind == "once") {
        if (!fire_date) return std::nullopt;
        const auto date = parse_date(*fire_date);
        if (!date) return std::nullopt;
        return at_time(*date, *fire_time);
    }

    // Calendar-day arithmetic on the naive local date-time: "tomorrow at 08:00" stays 08:00 whatever
    // the zone's offset does overnight.
    const LocalDateTime now = clock.local_now();
    const sys_days today = floor<days>(now);
    const auto time_now = now - LocalDateTime{today};  // keeps the fraction of a second
    // Equal to the second counts as passed: the fire time carries no fraction.
    const bool passed_today = *fire_time <= time_now;

    if (kind == "daily") {
        const sys_days day = passed_today ? today + days{1} : today;
        return LocalDateTime{day} + *fire_time;
    }

    if (kind == "weekly") {
        if (!weekday) return std::nullopt;
        // Remainder first, so that no value (INT64_MIN and INT64_MAX included) can overflow.
        const std::int64_t wanted = ((*weekday % 7) + 7) % 7;
        const std::int64_t current = std::chrono::weekday{today}.c_encoding();  // 0 = Sunday
        std::int64_t ahead = (wanted - current + 7) % 7;
        if (ahead == 0 && passed_today) ahead = 7;
        return LocalDateTime{today + days{ahead}} + *fire_time;
    }

    return std::nullopt;
}

}  // namespace korvane::db
