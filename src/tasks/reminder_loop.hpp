#pragma once
// Every 30 s, fires the reminders whose time has come: one less than 91 s late raises an alert, has
// its firing recorded and moves to its next time, and the page hears "reminder-fired"; a later one
// (the program was not running, the machine slept) is only moved on, or switched off when it fires
// once.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string_view>

#include "lib/app.hpp"
#include "records/records.hpp"
#include "tasks/repeated_warning.hpp"
#include "util/local_time.hpp"

namespace korvane {

class ReminderLoop {
public:
    static constexpr std::chrono::milliseconds kWait = std::chrono::seconds(30);
    // A reminder this late or later is missed, not announced.
    static constexpr std::chrono::seconds kMissedAfter{91};

    explicit ReminderLoop(App app) : app_(std::move(app)) {}

    // A stored time stamp "%Y-%m-%d %H:%M:%S", or nullopt when the text is not one.
    static std::optional<LocalDateTime> parse_timestamp(std::string_view text);

    // Waits 30 s, then runs a pass.
    void run_cycle(const std::stop_token& stop);
    // One pass at the clock's current local time.
    void run_pass();

private:
    void fire(const Reminder& reminder, std::string_view now_text, const std::optional<std::string>& next_text);
    void pass_over(const Reminder& reminder, const std::optional<std::string>& next_text);

    App app_;
    RepeatedWarning listing_warning_{"listing due reminders"};
    RepeatedWarning fired_warning_{"recording fired reminders"};
    RepeatedWarning missed_warning_{"moving on missed reminders"};
};

// The loop's thread body: cycles until a stop is requested or a fault ends it.
void reminder_loop(App app, const std::stop_token& stop);

}  // namespace korvane
