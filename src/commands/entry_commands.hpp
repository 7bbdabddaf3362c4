#pragma once
// The page's commands over stored entries: typing a note, reading and correcting one entry, paging
// through entries with filters, and the numbers of the browsing tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/browse_store.hpp"
#include "db/connection.hpp"
#include "lib/app_state.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::commands {

inline constexpr std::uint64_t kDefaultPageLimit = db::kDefaultPageLimit;

// The trimmed note, stored with the source "manual" and de-duplicated per day unless dedupScope is
// exactly "all".
Result<Entry> add_entry(AppState& state, std::string_view content);

Result<Entry> get_entry(AppState& state, std::int64_t id);

// "a, b,,c" -> ["a","b","c"]: split at ASCII commas only, pieces trimmed, empty ones dropped.
std::string tags_json_from_text(std::string_view tags);

// Sets the title, category (empty or one of the six) and tags, and re-indexes the entry.
Result<Unit> update_entry(AppState& state, std::int64_t id, std::string_view title, std::string_view category,
                          std::string_view tags);

using EntryFilter = db::EntryFilter;
// The read-only commands come in two forms: on a connection the caller already holds (a read
// connection does), and under the database lock of `state`.
Result<EntryPage> list_entries_filtered(db::Connection& connection, const EntryFilter& filter);
Result<EntryPage> list_entries_filtered(AppState& state, const EntryFilter& filter);

// Entries whose time stamp falls on today's local date.
Result<std::int64_t> count_today_entries(db::Connection& connection);
Result<std::int64_t> count_today_entries(AppState& state);

Result<TreeStats> get_tree_stats(db::Connection& connection);
Result<TreeStats> get_tree_stats(AppState& state);

}  // namespace korvane::commands
