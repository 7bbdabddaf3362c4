/*
 * Reads reminders rows and records their firing. reminder_from_row turns a row into a Reminder by
 * fixed column positions, so every SELECT here is built from kReminderColumns. After a reminder
 * fires, mark_reminder_fired either disables it, when there is no next time, or moves it to its
 * next fire time.
 */
#include "db/reminder_store.hpp"

#include <string>

#include "db/row_reading.hpp"

namespace korvane::db {

namespace {

// `after` is appended directly, so it must start with a space: " FROM reminders" gives "SELECT "
// followed by the columns and " FROM reminders".
std::string with_reminder_columns(std::string_view after) {
    std::string sql = "SELECT ";
    sql += kReminderColumns;
    sql += after;
    return sql;
}

}  // namespace

// Positions: 0 is id, 1 to 4 are the required texts, 5 is weekday, 6 is fire_date, 7 is
// next_fire_at, 8 is enabled, 9 is last_fired_at and 10 is created_at; 5, 6 and 9 may be NULL. Any
// column that fails to read fails the whole row.
Result<Reminder> reminder_from_row(const Statement& row) {
    Reminder reminder;
    auto id = row.column_int64(0);
    if (!id) return fail(id.error());
    reminder.id = *id;
    std::string* const required_texts[] = {&reminder.title, &reminder.note, &reminder.kind, &reminder.time_of_day};
    for (int i = 0; i < 4; ++i) {
        auto text = row.column_text(1 + i);
        if (!text) return fail(text.error());
        *required_texts[i] = std::move(*text);
    }
    auto weekday = row.column_optional_int64(5);
    if (!weekday) return fail(weekday.error());
    reminder.weekday = *weekday;
    auto fire_date = row.column_optional_text(6);
    if (!fire_date) return fail(fire_date.error());
    reminder.fire_date = std::move(*fire_date);
    auto next_fire_at = row.column_text(7);
    if (!next_fire_at) return fail(next_fire_at.error());
    reminder.next_fire_at = std::move(*next_fire_at);
    auto enabled = row.column_int64(8);
    if (!enabled) return fail(enabled.error());
    // Any non-zero value counts as enabled.
    reminder.enabled = *enabled != 0;
    auto last_fired_at = row.column_optional_text(9);
    if (!last_fired_at) return fail(last_fired_at.error());
    reminder.last_fired_at = std::move(*last_fired_at);
    auto created_at = row.column_text(10);
    if (!created_at) return fail(created_at.error());
    reminder.created_at = std::move(*created_at);
    return reminder;
}

Result<std::optional<Reminder>> find_reminder_by_id(Connection& connection, std::int64_t id) {
    auto statement = prepare_bound(connection, with_reminder_columns(" FROM reminders WHERE id = ?1"), id);
    if (!statement) return fail(statement.error());
    return read_first_row(*statement, reminder_from_row);
}

Result<std::vector<Reminder>> list_due_reminders(Connection& connection, std::string_view now) {
    // "enabled = 1", not "<> 0": the due query matches the index on (enabled, next_fire_at).
    auto statement = prepare_bound(
        connection,
        with_reminder_columns(" FROM reminders WHERE enabled = 1 AND next_fire_at <= ?1 ORDER BY next_fire_at ASC"),
        now);
    if (!statement) return fail(statement.error());
    return read_all_rows(*statement, reminder_from_row);
}

Status disable_reminder(Connection& connection, std::int64_t id) {
    return run_bound(connection, "UPDATE reminders SET enabled = 0 WHERE id = ?1", id);
}

Status reschedule_reminder(Connection& connection, std::int64_t id, std::string_view next_fire_at) {
    return run_bound(connection, "UPDATE reminders SET next_fire_at = ?1 WHERE id = ?2", next_fire_at, id);
}

Status mark_reminder_fired(Connection& connection, std::int64_t id, std::string_view now,
                           std::optional<std::string_view> next_fire_at) {
    // Without a next time, the reminder is disabled and keeps its old next_fire_at.
    if (!next_fire_at) {
        return run_bound(connection, "UPDATE reminders SET last_fired_at = ?1, enabled = 0 WHERE id = ?2", now,
                             id);
    }
    // With a next time, enabled is left as it is and only the schedule moves.
    return run_bound(connection, "UPDATE reminders SET last_fired_at = ?1, next_fire_at = ?2 WHERE id = ?3",
                         now, *next_fire_at, id);
}

}  // namespace korvane::db
