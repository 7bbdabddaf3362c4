/*
 * Reads and writes the summaries table and turns summaries into search hits. find_summary_by_date
 * and list_summaries both read their rows through next_summary_row. That function steps a
 * statement that selects kSummaryColumns and fills one Summary per call. upsert_summary replaces a
 * summary's row and its full-text row in one transaction. The title given to a summary depends on
 * whether its key has the weekly form.
 */
#include "db/summary_store.hpp"

#include "db/fts_index.hpp"
#include "db/transaction.hpp"

namespace korvane::db {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<std::optional<Summary>> next_summary_row(Statement& statement) {
    auto has_row = statement.step();
    if (!has_row) return fail(has_row.error());
    // When there are no more rows, the result is an empty optional, and this is what ends the
    // loops of the callers.
    if (!*has_row) return std::optional<Summary>{};
    Summary summary;
    // The order here must match kSummaryColumns, because column i is read into targets[i]. Any
    // column that fails to read fails the whole row.
    std::string* const targets[] = {&summary.date, &summary.content, &summary.markdown_path, &summary.status,
                                    &summary.created_at};
    for (int column = 0; column < 5; ++column) {
        auto text = statement.column_text(column);
        if (!text) return fail(text.error());
        *targets[column] = std::move(*text);
    }
    return std::optional<Summary>{std::move(summary)};
}

Result<std::optional<Summary>> find_summary_by_date(Connection& connection, std::string_view key) {
    std::string sql = "SELECT ";
    sql += kSummaryColumns;
    sql += " FROM summaries WHERE date = ?1";
    auto statement = prepare_bound(connection, sql, key);
    if (!statement) return fail(statement.error());
    return next_summary_row(*statement);
}

Result<std::vector<Summary>> list_summaries(Connection& connection) {
    auto listing = Statement::prepare(connection, "SELECT " + std::string(kSummaryColumns) + " FROM summaries ORDER BY date DESC");
    if (!listing) return fail(listing.error());
    std::vector<Summary> summaries;
    for (;;) {
        auto summary = next_summary_row(*listing);
        if (!summary) return fail(summary.error());
        if (!*summary) return summaries;
        summaries.push_back(std::move(**summary));
    }
}

Status upsert_summary(Connection& connection, std::string_view key, std::string_view content,
                      std::string_view markdown_path) {
    // The time stamp is taken once, before the transaction, from the connection's clock. Because
    // INSERT OR REPLACE on the date key rewrites the whole row, a replaced summary gets this new
    // created_at, and its status goes back to 'done'.
    const std::string now = now_timestamp(connection.clock());
    return in_transaction(connection, [&]() -> Status {
        auto store = prepare_bound(connection,
                                   "INSERT OR REPLACE INTO summaries (date, content, markdown_path, status, created_at) "
                                   "VALUES (?1, ?2, ?3, 'done', ?4)",
                                   key, content, markdown_path, now);
        if (!store) return fail(store.error());
        if (auto stored = store->run(); !stored) return stored;
        // The full-text row is keyed by "summary" and the key, and it carries only summary_text.
        // It is written inside the same transaction as the table row.
        return upsert_fts_row(connection, "summary", key, {.summary_text = content});
    });
}

bool is_weekly_key(std::string_view key) {
    // A weekly key is exactly four digits, "-W", then two digits. Any other key is titled as a
    // daily summary.
    if (key.size() != 8 || key[4] != '-' || key[5] != 'W') return false;
    for (const std::size_t i : {0, 1, 2, 3, 6, 7}) {
        if (!is_ascii_digit(key[i])) return false;
    }
    return true;
}

std::string summary_title(std::string_view key) {
    std::string title = is_weekly_key(key) ? "每周汇总 " : "每日汇总 ";
    title += key;
    return title;
}

SearchHit summary_to_search_hit(const Summary& summary) {
    SearchHit hit;
    hit.doc_type = "summary";
    hit.doc_id = summary.date;
    hit.title = summary_title(summary.date);
    hit.content = summary.content;
    hit.category = "";
    hit.tags = "";
    hit.source = "summary";
    // The key stands for the time stamp (weekly keys too); the stored created_at is not shown.
    hit.created_at = summary.date + " 00:00:00";
    hit.rank = 0.0;
    return hit;
}

}  // namespace korvane::db
