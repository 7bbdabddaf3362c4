#pragma once
// The reminder loop's storage steps, each under the shared database mutex for that step only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "records/records.hpp"
#include "util/guarded.hpp"
#include "util/result.hpp"

namespace korvane::db {

Result<std::vector<Reminder>> with_db_list_due_reminders(Guarded<Connection>& db, std::string_view now);

// The write-backs after a pass has dealt with `read`, a reminder as the due listing gave it. Each
// runs in one transaction and writes only while the row is still exactly what was read: a reminder
// the user edited, switched off or on, or deleted since then keeps what the user set, and that is
// no error.
Status with_db_disable_reminder(Guarded<Connection>& db, const Reminder& read);
Status with_db_reschedule_reminder(Guarded<Connection>& db, const Reminder& read, std::string_view next_fire_at);
Status with_db_mark_reminder_fired(Guarded<Connection>& db, const Reminder& read, std::string_view now,
                                   std::optional<std::string_view> next_fire_at);

}  // namespace korvane::db
