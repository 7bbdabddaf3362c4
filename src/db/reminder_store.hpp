#pragma once
// The reminders table: reading rows into Reminder records, the due query, and the updates the reminder
// loop makes after a firing. Every operation runs on a connection whose lock the caller already holds.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::db {

// The select list of every reminder query, in reminder_from_row's order.
inline constexpr std::string_view kReminderColumns =
    "id, title, note, kind, time_of_day, weekday, fire_date, next_fire_at, enabled, last_fired_at, created_at";

// Reads the current row of a statement that selects kReminderColumns; any non-zero enabled is true.
Result<Reminder> reminder_from_row(const Statement& row);

Result<std::optional<Reminder>> find_reminder_by_id(Connection& connection, std::int64_t id);

// Enabled reminders whose next_fire_at is not later than `now` (compared as text), earliest first.
Result<std::vector<Reminder>> list_due_reminders(Connection& connection, std::string_view now);

// The updates below never look at the number of changed rows: an unknown id changes nothing.
Status disable_reminder(Connection& connection, std::int64_t id);
Status reschedule_reminder(Connection& connection, std::int64_t id, std::string_view next_fire_at);
// Records a firing at `now`; with a next time the reminder is rescheduled, without one it is disabled.
Status mark_reminder_fired(Connection& connection, std::int64_t id, std::string_view now,
                           std::optional<std::string_view> next_fire_at);

// The values of a reminder the user writes; absent ones are stored as NULL.
struct ReminderValues {
    std::string_view title;
    std::string_view note;
    std::string_view kind;
    std::string_view time_of_day;
    std::optional<std::int64_t> weekday;
    std::optional<std::string_view> fire_date;
    std::string_view next_fire_at;
};

// A new enabled reminder created at `created_at`; gives its id.
Result<std::int64_t> insert_reminder(Connection& connection, const ReminderValues& values, std::string_view created_at);
// Rewrites every value and enables the reminder.
Status rewrite_reminder(Connection& connection, std::int64_t id, const ReminderValues& values);
Status delete_reminder(Connection& connection, std::int64_t id);
Status store_reminder_enabled(Connection& connection, std::int64_t id, bool enabled);
// Enabled first, each group by the earliest next fire time.
Result<std::vector<Reminder>> list_reminders(Connection& connection);

}  // namespace korvane::db
