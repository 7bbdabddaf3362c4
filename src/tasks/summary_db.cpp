#include "tasks/summary_db.hpp"

#include "db/entry_store.hpp"
#include "db/summary_store.hpp"
#include "tasks/task_db.hpp"

namespace korvane {

namespace {
constexpr std::int64_t kDailyCleanLimit = 100;
constexpr std::int64_t kWeeklyCleanLimit = 200;
}  // namespace

Result<std::vector<PendingEntry>> with_db_list_pending_entries_of_day(const App& app, std::string_view date) {
    return with_db(app, [&](db::Connection& connection) {
        return db::list_pending_entries_of_day(connection, date, kDailyCleanLimit);
    });
}

Result<std::vector<PendingEntry>> with_db_list_pending_entries_in_range(const App& app, std::string_view monday,
                                                                         std::string_view sunday) {
    return with_db(app, [&](db::Connection& connection) {
        return db::list_pending_entries_in_range(connection, monday, sunday, kWeeklyCleanLimit);
    });
}

Result<std::vector<Entry>> with_db_list_entries_of_day(const App& app, std::string_view date) {
    return with_db(app, [&](db::Connection& connection) { return db::list_entries_of_day(connection, date); });
}

Result<std::vector<Entry>> with_db_list_entries_in_range(const App& app, std::string_view monday,
                                                         std::string_view sunday) {
    return with_db(app, [&](db::Connection& connection) {
        return db::list_entries_in_range(connection, monday, sunday);
    });
}

Status with_db_upsert_summary(const App& app, std::string_view key, std::string_view content,
                              std::string_view markdown_path) {
    return with_db(app, [&](db::Connection& connection) {
        return db::upsert_summary(connection, key, content, markdown_path);
    });
}

Result<std::optional<Summary>> with_db_find_summary_by_date(const App& app, std::string_view key) {
    return with_db(app, [&](db::Connection& connection) { return db::find_summary_by_date(connection, key); });
}

}  // namespace korvane
