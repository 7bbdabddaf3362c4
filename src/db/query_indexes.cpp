#include "db/query_indexes.hpp"

namespace korvane::db {

namespace {

// - pending entries oldest first (processed = 0 ORDER BY created_at), with or without a date range;
// - a page of one category or one source newest first, and its count; the category counts;
// each read walks its index in order and stops at the limit instead of sorting the table.
constexpr std::string_view kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_entries_pending ON entries(processed, created_at);
CREATE INDEX IF NOT EXISTS idx_entries_category_created ON entries(category, created_at);
CREATE INDEX IF NOT EXISTS idx_entries_source_created ON entries(source, created_at);
)sql";

}  // namespace

Status create_query_indexes(Connection& connection) { return execute_batch(connection, kIndexes); }

}  // namespace korvane::db
