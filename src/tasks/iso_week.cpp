#include "tasks/iso_week.hpp"

namespace korvane {

using namespace std::chrono;

namespace {

// The Monday on or before `day`.
sys_days monday_of(sys_days day) {
    return day - (weekday{day} - Monday);
}

// The Monday of ISO week 1 of `iso_year`: the week that holds January 4.
sys_days first_monday_of(year iso_year) {
    return monday_of(sys_days{iso_year / January / 4});
}

std::string two_digits(unsigned value) {
    return std::string{char('0' + value / 10 % 10), char('0' + value % 10)};
}

std::string four_digits(int value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

WeekRange week_of_monday(sys_days monday, year iso_year, unsigned week) {
    return WeekRange{four_digits(int(iso_year)) + "-W" + two_digits(week),
                     format_date(year_month_day{monday}), format_date(year_month_day{monday + days{6}})};
}

}  // namespace

WeekRange previous_week_range(LocalDateTime now) {
    const sys_days previous_monday = monday_of(floor<days>(now)) - days{7};
    const year iso_year = year_month_day{previous_monday + days{3}}.year();
    const auto week = unsigned((previous_monday - first_monday_of(iso_year)).count() / 7 + 1);
    return week_of_monday(previous_monday, iso_year, week);
}

std::optional<WeekRange> parse_week_label(std::string_view text) {
    if (text.size() != 8 || text[4] != '-' || text[5] != 'W') return std::nullopt;
    for (const std::size_t i : {0u, 1u, 2u, 3u, 6u, 7u}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    const auto digit = [&](std::size_t i) { return text[i] - '0'; };
    const year iso_year{digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3)};
    const auto week = unsigned(digit(6) * 10 + digit(7));
    if (week < 1) return std::nullopt;
    const sys_days monday = first_monday_of(iso_year) + days{7 * (week - 1)};
    // Week 53 exists only when its Thursday still lies in the same year.
    if (year_month_day{monday + days{3}}.year() != iso_year) return std::nullopt;
    return week_of_monday(monday, iso_year, week);
}

std::string range_text(const WeekRange& week) { return week.monday + " ~ " + week.sunday; }

}  // namespace korvane
