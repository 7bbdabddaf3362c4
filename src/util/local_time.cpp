#include "util/local_time.hpp"

#include <algorithm>
#include <ctime>

namespace korvane {

using namespace std::chrono;

ZonedTime SystemClock::zoned_now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const auto day = sys_days{year{local.tm_year + 1900} / month{unsigned(local.tm_mon + 1)} /
                              std::chrono::day{unsigned(local.tm_mday)}};
    return ZonedTime{LocalDateTime{day} + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} +
                         microseconds{ts.tv_nsec / 1000},
                     seconds{local.tm_gmtoff}};
}

const Clock& system_clock() {
    static const SystemClock clock;
    return clock;
}

namespace {

void put_digits(std::string& out, long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    if (int(digits.size()) < width) out.append(std::size_t(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string format_date(year_month_day d) {
    std::string out;
    put_digits(out, int(d.year()), 4);
    out += '-';
    put_digits(out, unsigned(d.month()), 2);
    out += '-';
    put_digits(out, unsigned(d.day()), 2);
    return out;
}

std::string format_timestamp(LocalDateTime t) {
    const auto day = floor<days>(t);
    const hh_mm_ss hms{floor<seconds>(t - day)};
    std::string out = format_date(year_month_day{day});
    out += ' ';
    put_digits(out, hms.hours().count(), 2);
    out += ':';
    put_digits(out, hms.minutes().count(), 2);
    out += ':';
    put_digits(out, long(hms.seconds().count()), 2);
    return out;
}

namespace {

// The zone's offset from UTC at the moment `t` (seconds since the epoch).
long utc_offset_at(std::time_t t) {
    tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

Instant instant_of(std::time_t t) { return Instant{seconds{t}}; }

}  // namespace

ResolvedLocalTime resolve_local_time(LocalDateTime local) {
    const auto whole = floor<seconds>(local);
    const microseconds fraction = local - whole;
    // The local fields read as if they were UTC; the moment shown is that minus the offset in force.
    const std::time_t as_utc = std::time_t(whole.time_since_epoch().count());
    constexpr std::time_t kDay = 86'400;
    // A zone changes its offset at most once within a day or so, so the offsets in force a day
    // either side are all the candidates there are.
    const long offsets[] = {utc_offset_at(as_utc - kDay), utc_offset_at(as_utc), utc_offset_at(as_utc + kDay)};
    std::optional<std::time_t> earliest;
    std::optional<std::time_t> latest;
    for (const long offset : offsets) {
        const std::time_t candidate = as_utc - offset;
        if (utc_offset_at(candidate) != offset) continue;
        if (!earliest || candidate < *earliest) earliest = candidate;
        if (!latest || candidate > *latest) latest = candidate;
    }
    if (earliest) return {local, instant_of(*earliest) + fraction, instant_of(*latest) + fraction};

    // No moment shows this time: the clocks went forward over it. Read with the larger offset it
    // falls before the change, with the smaller one after it; the change itself ends the gap.
    const auto [smallest, largest] = std::minmax({offsets[0], offsets[1], offsets[2]});
    std::time_t before = as_utc - largest;
    std::time_t after = as_utc - smallest;
    const long offset_after = utc_offset_at(after);
    while (after - before > 1) {
        const std::time_t middle = before + (after - before) / 2;
        (utc_offset_at(middle) == offset_after ? after : before) = middle;
    }
    return {LocalDateTime{seconds{after + offset_after}}, instant_of(after), instant_of(after)};
}

microseconds real_time_since(LocalDateTime then, const ZonedTime& now) {
    const ResolvedLocalTime resolved = resolve_local_time(then);
    const Instant now_instant = now.instant();
    const Instant from = resolved.latest <= now_instant ? resolved.latest : resolved.earliest;
    return now_instant - from;
}

std::string now_timestamp(const Clock& clock) { return format_timestamp(clock.local_now()); }

year_month_day date_of(LocalDateTime t) { return year_month_day{floor<days>(t)}; }

LocalDateTime at_time(year_month_day d, minutes time_of_day) {
    return LocalDateTime{sys_days{d}} + time_of_day;
}

namespace {

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> digits_at(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<year_month_day> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = digits_at(text, 0, 4);
    const auto m = digits_at(text, 5, 2);
    const auto d = digits_at(text, 8, 2);
    if (!y || !m || !d) return std::nullopt;
    const year_month_day ymd{year{*y}, month{unsigned(*m)}, day{unsigned(*d)}};
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::optional<minutes> parse_time_of_day(std::string_view text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    const auto h = digits_at(text, 0, 2);
    const auto m = digits_at(text, 3, 2);
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    return hours{*h} + minutes{*m};
}

}  // namespace korvane
