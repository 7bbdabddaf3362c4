#pragma once
// The reminder loop's storage steps, each one statement under the shared database mutex.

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
Status with_db_disable_reminder(Guarded<Connection>& db, std::int64_t id);
Status with_db_reschedule_reminder(Guarded<Connection>& db, std::int64_t id, std::string_view next_fire_at);
Status with_db_mark_reminder_fired(Guarded<Connection>& db, std::int64_t id, std::string_view now,
                                   std::optional<std::string_view> next_fire_at);

}  // namespace korvane::db
