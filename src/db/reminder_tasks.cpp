#include "db/reminder_tasks.hpp"

#include "db/reminder_store.hpp"
#include "db/with_db.hpp"

namespace korvane::db {

Result<std::vector<Reminder>> with_db_list_due_reminders(Guarded<Connection>& db, std::string_view now) {
    return with_db(db, [&](Connection& connection) { return list_due_reminders(connection, now); });
}

Status with_db_disable_reminder(Guarded<Connection>& db, std::int64_t id) {
    return with_db(db, [&](Connection& connection) { return disable_reminder(connection, id); });
}

Status with_db_reschedule_reminder(Guarded<Connection>& db, std::int64_t id, std::string_view next_fire_at) {
    return with_db(db, [&](Connection& connection) { return reschedule_reminder(connection, id, next_fire_at); });
}

Status with_db_mark_reminder_fired(Guarded<Connection>& db, std::int64_t id, std::string_view now,
                                   std::optional<std::string_view> next_fire_at) {
    return with_db(db, [&](Connection& connection) { return mark_reminder_fired(connection, id, now, next_fire_at); });
}

}  // namespace korvane::db
