/*
 * Wraps the reminder store's due listing and its post-firing updates so that each step takes the
 * shared database lock through with_db for that step alone. The three write-backs all go through
 * write_back_if_unchanged, which re-reads the reminder by id inside a transaction and compares it
 * with the copy the caller got from the due listing. Only an identical row is written; a changed
 * or missing row ends the call with success and no write.
 */
#include "db/reminder_tasks.hpp"

#include "db/reminder_store.hpp"
#include "db/transaction.hpp"
#include "db/with_db.hpp"

namespace korvane::db {

namespace {

// Runs `write(Connection&)` when the row of `read` is unchanged, all in one transaction, so that no
// command's write can land between the comparison and the write.
template <class Write>
Status write_back_if_unchanged(Guarded<Connection>& db, const Reminder& read, Write&& write) {
    return with_db(db, [&](Connection& connection) {
        return in_transaction(connection, [&]() -> Status {
            // A failed re-read is passed back as the error, and nothing is written.
            auto current = find_reminder_by_id(connection, read.id);
            if (!current) return fail(current.error());
            // An empty optional means the row was deleted. Otherwise the row is compared as a
            // whole with `read`, so any edit, including a toggle of enabled, skips the write.
            if (!*current || **current != read) return success();
            return write(connection);
        });
    });
}

}  // namespace

Result<std::vector<Reminder>> with_db_list_due_reminders(Guarded<Connection>& db, std::string_view now) {
    return with_db(db, [&](Connection& connection) { return list_due_reminders(connection, now); });
}

Status with_db_disable_reminder(Guarded<Connection>& db, const Reminder& read) {
    return write_back_if_unchanged(db, read,
                                   [&](Connection& connection) { return disable_reminder(connection, read.id); });
}

Status with_db_reschedule_reminder(Guarded<Connection>& db, const Reminder& read, std::string_view next_fire_at) {
    return write_back_if_unchanged(db, read, [&](Connection& connection) {
        return reschedule_reminder(connection, read.id, next_fire_at);
    });
}

Status with_db_mark_reminder_fired(Guarded<Connection>& db, const Reminder& read, std::string_view now,
                                   std::optional<std::string_view> next_fire_at) {
    return write_back_if_unchanged(db, read, [&](Connection& connection) {
        return mark_reminder_fired(connection, read.id, now, next_fire_at);
    });
}

}  // namespace korvane::db
