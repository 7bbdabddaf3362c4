#pragma once
// The background tasks' door to the database: one storage operation per hold of the database mutex,
// failures as error texts. A poisoned mutex gives "poisoned lock: another task failed inside" without
// touching the database; a storage error gives SQLite's text and leaves the mutex usable.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/with_db.hpp"
#include "lib/app.hpp"
#include "records/records.hpp"
#include "tasks/task_fault.hpp"
#include "util/result.hpp"

namespace korvane {

// The shared connection behind its mutex. Throws TaskFault when the state is not managed.
inline Guarded<db::Connection>& shared_connection(const App& app) {
    AppState& state = require_state(app);
    if (!state.db) throw TaskFault("application state has no database");
    return *state.db;
}

// Runs `operation(db::Connection&)` under the database mutex of the managed state. Throws TaskFault
// when the state is not managed.
template <class Operation>
auto with_db(const App& app, Operation&& operation) {
    return db::with_db(shared_connection(app), std::forward<Operation>(operation));
}

// The stored form of a tag list: a compact JSON array of strings, non-ASCII written as itself.
std::string tags_to_json(std::span<const std::string> tags);

// Stores a clipboard text (source "clipboard"); none when the database refused it as a duplicate.
Result<std::optional<std::int64_t>> with_db_insert_entry(const App& app, std::string_view text, bool per_day);

// The 20 oldest unprocessed entries, leaving out those in `passed_over`.
Result<std::vector<PendingEntry>> with_db_list_pending_entries(const App& app,
                                                              const std::set<std::int64_t>& passed_over = {});

// Stores one clean-up result; the tag text is made inside the locked section.
Status with_db_apply_ai_result(const App& app, const CleanResult& result);

}  // namespace korvane
