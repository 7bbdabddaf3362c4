#include "tasks/summary_loop.hpp"

#include "tasks/iso_week.hpp"
#include "tasks/loop_driver.hpp"
#include "tasks/settings_snapshot.hpp"
#include "tasks/summary_job.hpp"
#include "tasks/tasks_log.hpp"
#include "util/utf8.hpp"

namespace korvane {

using namespace std::chrono;

namespace {

using Marker = Guarded<std::optional<std::string>>;
using RetryAfter = Guarded<std::optional<LocalDateTime>>;

constexpr seconds kRetryDelay{600};
constexpr hours kNoon{12};

// The scheduler cannot work without its markers: a poisoned one ends the loop.
template <class T>
typename Guarded<T>::Lock lock_or_fault(Guarded<T>& guarded) {
    auto held = guarded.lock();
    if (!held) throw TaskFault(held.error());
    return std::move(*held);
}

// "%H:%M" of a local date-time, always two digits each.
std::string hour_minute(LocalDateTime t) {
    return format_timestamp(t).substr(11, 5);
}

// True when the configured "%H:%M" (trimmed) is the minute of the pass. A time that the clocks skip
// that day (02:30 when they go from 02:00 to 03:00) is met in the minute the gap ends, or that day
// would have no summary at all.
bool is_pass_minute(std::string_view configured, LocalDateTime pass_start) {
    const std::string pass_time = hour_minute(pass_start);
    if (configured == pass_time) return true;
    const auto time_of_day = parse_time_of_day(configured);
    if (!time_of_day) return false;
    const LocalDateTime wanted = at_time(date_of(pass_start), *time_of_day);
    const LocalDateTime met = resolve_local_time(wanted).local;
    return met != wanted && hour_minute(met) == pass_time;
}

// True (and the marker set to `key`) when the job for `key` is due: not started for this key yet,
// and not inside the wait after a morning failure.
bool claim_if_due(Marker& marker, RetryAfter& retry_after, const std::string& key, LocalDateTime pass_start) {
    auto held_marker = lock_or_fault(marker);
    if (*held_marker == key) return false;
    {
        const auto held_retry = lock_or_fault(retry_after);
        if (*held_retry && pass_start < **held_retry) return false;
    }
    *held_marker = key;
    return true;
}

// After a failure in the morning, a later match the same day (or week) may run the job again, but
// not within 600 s of this pass's start. From noon on the marker stays: nothing more that day.
void apply_retry_rule(Marker& marker, RetryAfter& retry_after, LocalDateTime pass_start) {
    if (pass_start - floor<days>(pass_start) >= kNoon) return;
    *lock_or_fault(retry_after) = pass_start + kRetryDelay;
    *lock_or_fault(marker) = std::nullopt;
}

}  // namespace

std::string SummaryLoop::daily_key(LocalDateTime pass_start) {
    return format_date(year_month_day{floor<days>(pass_start) - days{1}});
}

unsigned SummaryLoop::configured_weekday(std::uint8_t weekly_summary_day) {
    if (weekly_summary_day == 0) return 1;
    if (weekly_summary_day > 7) return 7;
    return weekly_summary_day;
}

void SummaryLoop::run_cycle(const std::stop_token& stop) {
    app_.sleeper.sleep_for(kWait);
    if (stop.stop_requested()) return;
    run_pass();
}

void SummaryLoop::run_pass() {
    const Settings settings = snapshot_settings(app_);
    if (trim_unicode(settings.api_key).empty()) return;
    // Read once: the weekly test uses this time even after a long daily job.
    const LocalDateTime pass_start = app_.clock.local_now();
    if (is_pass_minute(trim_unicode(settings.summary_time), pass_start)) run_daily_if_due(pass_start);

    const unsigned iso_weekday = weekday{floor<days>(pass_start)}.iso_encoding();
    if (iso_weekday == configured_weekday(settings.weekly_summary_day) &&
        is_pass_minute(trim_unicode(settings.weekly_summary_time), pass_start)) {
        run_weekly_if_due(pass_start);
    }
}

void SummaryLoop::run_daily_if_due(LocalDateTime pass_start) {
    AppState& state = require_state(app_);
    const std::string today = format_date(date_of(pass_start));
    if (!claim_if_due(state.last_daily_run, state.daily_retry_after, today, pass_start)) return;
    const auto summary = generate_daily_summary(app_, daily_key(pass_start));
    if (summary) {
        tasks_log()->info("每日汇总完成: {}", summary->date);
        daily_warning_.succeeded();
        return;
    }
    daily_warning_.failed("每日汇总失败: " + summary.error());
    apply_retry_rule(state.last_daily_run, state.daily_retry_after, pass_start);
}

void SummaryLoop::run_weekly_if_due(LocalDateTime pass_start) {
    AppState& state = require_state(app_);
    const WeekRange week = previous_week_range(pass_start);
    if (!claim_if_due(state.last_weekly_run, state.weekly_retry_after, week.label, pass_start)) return;
    const auto summary = generate_weekly_summary(app_, week.label, week.monday, week.sunday);
    if (summary) {
        tasks_log()->info("每周汇总完成: {}", summary->date);
        weekly_warning_.succeeded();
        return;
    }
    weekly_warning_.failed("每周汇总失败: " + summary.error());
    apply_retry_rule(state.last_weekly_run, state.weekly_retry_after, pass_start);
}

void summary_loop(App app, const std::stop_token& stop) {
    SummaryLoop loop(std::move(app));
    drive_loop("summary_loop", stop, loop);
}

}  // namespace korvane
