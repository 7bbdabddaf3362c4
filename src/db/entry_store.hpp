#pragma once
// The entries table: the de-duplicating insert, look-ups, pending listings for the AI clean-up, and
// storing a clean-up result. Every operation runs on a connection whose lock the caller already holds
// and keeps the entry's full-text row in step wherever it changes what that row holds; a write and its
// full-text row are one transaction (a savepoint inside the caller's own).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::db {

// The select list of every statement that yields an Entry, in entry_from_row's order.
inline constexpr std::string_view kEntryColumns =
    "id, raw_content, clean_content, title, category, tags, source, processed, created_at, processed_at";

// Stores `text` unchanged (callers trim it) with the source "clipboard" or "manual". With `per_day`
// the same text is refused again only within one local day, otherwise for ever. Gives the new id, or
// none when the text was refused as a duplicate.
Result<std::optional<std::int64_t>> insert_entry(Connection& connection, std::string_view text,
                                                 std::string_view source, bool per_day);

// Reads the current row of a statement that selects kEntryColumns.
Result<Entry> entry_from_row(const Statement& row);

Result<std::optional<Entry>> find_entry_by_id(Connection& connection, std::int64_t id);

SearchHit entry_to_search_hit(const Entry& entry);

// The title a search hit shows: `title` as stored when it counts (each caller says when a title counts),
// otherwise the first 40 characters of `text`, with "…" when more follow.
std::string hit_title(std::string_view title, bool title_counts, std::string_view text);

// Sets the title, category and tags the user chose (stored as given, the empty text included) and
// re-indexes the entry; the other columns stay. An id that names no entry fails with
// "Query returned no rows" and writes no index row.
Status update_user_fields(Connection& connection, std::int64_t id, std::string_view title, std::string_view category,
                          std::string_view tags_json);

// Stores an AI clean-up result: the clean text always; title, category and tags only where the entry
// has none yet (so what the user set stays); marks it processed now and re-indexes it.
Status apply_ai_result(Connection& connection, std::int64_t id, std::string_view clean, std::string_view title,
                       std::string_view category, std::string_view tags_json);

// Entries of one local date "YYYY-MM-DD", oldest first.
Result<std::vector<Entry>> list_entries_of_day(Connection& connection, std::string_view date);
// Entries from the first date's 00:00:00 to the last date's 23:59:59, both included, oldest first.
Result<std::vector<Entry>> list_entries_in_range(Connection& connection, std::string_view first_date,
                                                 std::string_view last_date);

// Unprocessed entries, oldest first, at most `limit`.
Result<std::vector<PendingEntry>> list_pending_entries(Connection& connection, std::int64_t limit);
Result<std::vector<PendingEntry>> list_pending_entries_of_day(Connection& connection, std::string_view date,
                                                              std::int64_t limit);
Result<std::vector<PendingEntry>> list_pending_entries_in_range(Connection& connection,
                                                                std::string_view first_date,
                                                                std::string_view last_date, std::int64_t limit);

}  // namespace korvane::db
