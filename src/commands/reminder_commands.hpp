#pragma once
// The page's reminder commands: create, rewrite, delete, list, and switch off or on again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.hpp"
#include "records/records.hpp"
#include "util/local_time.hpp"
#include "util/result.hpp"

namespace korvane::commands {

// The fields the page sends for a reminder.
struct ReminderFields {
    std::string title;
    std::optional<std::string> note;
    std::string kind;
    std::string time_of_day;
    std::optional<std::int64_t> weekday;
    std::optional<std::string> fire_date;
};

// The first fire time ("%Y-%m-%d %H:%M:%S"), or the message of the first test that fails.
Result<std::string> validate_reminder(const Clock& clock, const ReminderFields& fields);

Result<Reminder> add_reminder(AppState& state, const Clock& clock, const ReminderFields& fields);
// Rewrites every field and enables the reminder; an unknown id changes nothing.
Result<Unit> update_reminder(AppState& state, const Clock& clock, std::int64_t id, const ReminderFields& fields);
Result<Unit> delete_reminder(AppState& state, std::int64_t id);
// Enabled first, each group by the earliest next fire time.
Result<std::vector<Reminder>> list_reminders(AppState& state);
// Turning on recomputes the next fire time from now; turning off touches nothing else.
Result<Unit> set_reminder_enabled(AppState& state, const Clock& clock, std::int64_t id, bool enabled);

}  // namespace korvane::commands
