#pragma once
// The summary scheduler: every 30 s, runs the daily summary of the previous day when the local
// "%H:%M" equals summaryTime, and the weekly summary of the previous ISO week on the configured ISO
// weekday at weeklySummaryTime (a time the clocks skip that day is met in the minute the gap ends).
// Each runs at most once per day or week (remembered in memory only); a failure before noon leaves
// the way open for a later run, no sooner than 600 s after.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "lib/app.hpp"
#include "tasks/repeated_warning.hpp"
#include "util/guarded.hpp"
#include "util/local_time.hpp"

namespace korvane {

class SummaryLoop {
public:
    static constexpr std::chrono::milliseconds kWait = std::chrono::seconds(30);

    explicit SummaryLoop(App app) : app_(std::move(app)) {}

    // The day a pass summarises: the calendar day before the pass's local date (not the date of the
    // instant 24 hours earlier, which skips a day after a 23-hour daylight-saving day).
    static std::string daily_key(LocalDateTime pass_start);
    // weeklySummaryDay as an ISO weekday: 0 counts as Monday, anything above 7 as Sunday.
    static unsigned configured_weekday(std::uint8_t weekly_summary_day);

    // Waits 30 s, then runs a pass.
    void run_cycle(const std::stop_token& stop);
    // One pass at the clock's current local time. Throws TaskFault when the settings or one of the
    // scheduler's markers is poisoned.
    void run_pass();

private:
    void run_daily_if_due(LocalDateTime pass_start);
    void run_weekly_if_due(LocalDateTime pass_start);

    App app_;
    RepeatedWarning daily_warning_{"daily summary"};
    RepeatedWarning weekly_warning_{"weekly summary"};
};

// The loop's thread body: cycles until a stop is requested or a fault ends it.
void summary_loop(App app, const std::stop_token& stop);

}  // namespace korvane
