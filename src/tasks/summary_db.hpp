#pragma once
// The summary job's storage steps, each one operation under the database mutex (see task_db.hpp).

#include <optional>
#include <string_view>
#include <vector>

#include "lib/app.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane {

// Up to 100 unprocessed entries of one date, oldest first.
Result<std::vector<PendingEntry>> with_db_list_pending_entries_of_day(const App& app, std::string_view date);
// Up to 200 unprocessed entries from Monday 00:00:00 to Sunday 23:59:59, oldest first.
Result<std::vector<PendingEntry>> with_db_list_pending_entries_in_range(const App& app, std::string_view monday,
                                                                         std::string_view sunday);
Result<std::vector<Entry>> with_db_list_entries_of_day(const App& app, std::string_view date);
Result<std::vector<Entry>> with_db_list_entries_in_range(const App& app, std::string_view monday,
                                                         std::string_view sunday);
Status with_db_upsert_summary(const App& app, std::string_view key, std::string_view content,
                              std::string_view markdown_path);
Result<std::optional<Summary>> with_db_find_summary_by_date(const App& app, std::string_view key);

}  // namespace korvane
