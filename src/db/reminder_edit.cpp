// The reminder store's operations for the page: writing, removing and listing reminders.

#include "db/reminder_store.hpp"
#include "db/row_reading.hpp"

namespace korvane::db {

namespace {

// ?1 title, ?2 note, ?3 kind, ?4 time of day, ?5 weekday, ?6 fire date, ?7 next fire time; a parameter
// left unbound is NULL.
Status bind_values(Statement& statement, const ReminderValues& values) {
    // Every caller prepares a fresh statement, so a weekday or fire date that is skipped here
    // stays NULL rather than keeping an earlier value.
    if (auto bound = statement.bind_all(values.title, values.note, values.kind, values.time_of_day); !bound) {
        return bound;
    }
    if (values.weekday) {
        if (auto bound = statement.bind(5, *values.weekday); !bound) return bound;
    }
    if (values.fire_date) {
        if (auto bound = statement.bind(6, *values.fire_date); !bound) return bound;
    }
    return statement.bind(7, values.next_fire_at);
}

}  // namespace

// The new reminder always starts enabled. Its id is read with last_insert_rowid on the same
// connection straight after the insert.
Result<std::int64_t> insert_reminder(Connection& connection, const ReminderValues& values,
                                     std::string_view created_at) {
    auto insert = Statement::prepare(
        connection,
        "INSERT INTO reminders (title, note, kind, time_of_day, weekday, fire_date, next_fire_at, enabled, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8)");
    if (!insert) return fail(insert.error());
    if (auto bound = bind_values(*insert, values); !bound) return fail(bound.error());
    // created_at goes to ?8 separately because bind_values covers only ?1 to ?7.
    if (auto bound = insert->bind(8, created_at); !bound) return fail(bound.error());
    if (auto ran = insert->run(); !ran) return fail(ran.error());
    return connection.last_insert_rowid();
}

// Rewriting re-enables the reminder. An id with no row matches nothing, and nothing here checks
// how many rows changed.
Status rewrite_reminder(Connection& connection, std::int64_t id, const ReminderValues& values) {
    auto update = Statement::prepare(
        connection,
        "UPDATE reminders SET title = ?1, note = ?2, kind = ?3, time_of_day = ?4, weekday = ?5,\n"
        "         fire_date = ?6, next_fire_at = ?7, enabled = 1 WHERE id = ?8");
    if (!update) return fail(update.error());
    if (auto bound = bind_values(*update, values); !bound) return bound;
    if (auto bound = update->bind(8, id); !bound) return bound;
    return update->run();
}

Status delete_reminder(Connection& connection, std::int64_t id) {
    return run_bound(connection, "DELETE FROM reminders WHERE id = ?1", id);
}

Status store_reminder_enabled(Connection& connection, std::int64_t id, bool enabled) {
    // enabled is stored as the integer 0 or 1.
    return run_bound(connection, "UPDATE reminders SET enabled = ?1 WHERE id = ?2", std::int64_t{enabled ? 1 : 0}, id);
}

Result<std::vector<Reminder>> list_reminders(Connection& connection) {
    auto listing = Statement::prepare(
        connection, "SELECT " + std::string(kReminderColumns) + " FROM reminders ORDER BY enabled DESC, next_fire_at ASC");
    if (!listing) return fail(listing.error());
    return read_all_rows(*listing, reminder_from_row);
}

}  // namespace korvane::db
