/*
 * Runs each entry-store call through with_db, so it happens under the shared connection's mutex
 * and a failure comes back as an error text; the pending list is filtered and trimmed after the
 * with_db call returns.
 */
#include "tasks/task_db.hpp"

#include "db/entry_store.hpp"
#include "json/writer.hpp"

namespace korvane {

namespace {
// The most pending entries one listing hands back.
constexpr std::int64_t kIdleBatchLimit = 20;
}

std::string tags_to_json(std::span<const std::string> tags) {
    json::Writer out;
    out.begin_array();
    for (const std::string& tag : tags) out.string(tag);
    out.end_array();
    return out.take();
}

Result<std::optional<std::int64_t>> with_db_insert_entry(const App& app, std::string_view text, bool per_day) {
    return with_db(app, [&](db::Connection& connection) {
        return db::insert_entry(connection, text, "clipboard", per_day);
    });
}

Result<std::vector<PendingEntry>> with_db_list_pending_entries(const App& app,
                                                              const std::set<std::int64_t>& passed_over) {
    // Listing as many more as are passed over still gives 20 when there are that many others.
    auto pending = with_db(app, [&](db::Connection& connection) {
        return db::list_pending_entries(connection, kIdleBatchLimit + std::int64_t(passed_over.size()));
    });
    // A storage error is passed on as it came.
    if (!pending) return pending;
    // With 3 passed over the query asks for 23; if only 2 of them come back, 21 remain after this
    // and the trim below keeps the first 20.
    std::erase_if(*pending, [&](const PendingEntry& entry) { return passed_over.contains(entry.id); });
    if (pending->size() > std::size_t(kIdleBatchLimit)) pending->resize(std::size_t(kIdleBatchLimit));
    return pending;
}

Status with_db_apply_ai_result(const App& app, const CleanResult& result) {
    return with_db(app, [&](db::Connection& connection) {
        const std::string tags = tags_to_json(result.tags);
        return db::apply_ai_result(connection, result.id, result.clean, result.title, result.category, tags);
    });
}

}  // namespace korvane
