#pragma once
// Indexes that serve the browsing view and the clean-up loop's reads: created on every start, so
// that a database made before them gets them too (once, at the cost of one pass over the table).
// Every read gives the same rows without them, only slower.

#include <string_view>

namespace korvane::db {

struct QueryIndex {
    std::string_view name;
    std::string_view sql;
};

// - pending entries oldest first (processed = 0 ORDER BY created_at), with or without a date range;
// - a page of one category or one source newest first, and its count; the category counts;
// each read walks its index in order and stops at the limit instead of sorting the table.
inline constexpr QueryIndex kQueryIndexes[] = {
    {"idx_entries_pending", "CREATE INDEX IF NOT EXISTS idx_entries_pending ON entries(processed, created_at)"},
    {"idx_entries_category_created",
     "CREATE INDEX IF NOT EXISTS idx_entries_category_created ON entries(category, created_at)"},
    {"idx_entries_source_created",
     "CREATE INDEX IF NOT EXISTS idx_entries_source_created ON entries(source, created_at)"},
};

}  // namespace korvane::db
