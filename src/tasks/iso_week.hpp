#pragma once
// ISO weeks (Monday to Sunday) as the weekly summary names them: the label "2025-W07", where the
// year is the ISO year that owns the week, and the dates of its Monday and Sunday.

#include <optional>
#include <string>
#include <string_view>

#include "util/local_time.hpp"

namespace korvane {

struct WeekRange {
    std::string label;   // "{ISO year}-W{week, two digits}"
    std::string monday;  // "%Y-%m-%d"
    std::string sunday;  // "%Y-%m-%d"

    friend bool operator==(const WeekRange&, const WeekRange&) = default;
};

// The ISO week before the one that holds the local date of `now` (on a Sunday: the week before the
// one ending that day).
WeekRange previous_week_range(LocalDateTime now);

// The week a label names, or nullopt when the text is not exactly "DDDD-WDD" or the week does not
// exist in that ISO year (week 00, or 53 in a year of 52 weeks).
std::optional<WeekRange> parse_week_label(std::string_view text);

// "{monday} ~ {sunday}".
std::string range_text(const WeekRange& week);

}  // namespace korvane
