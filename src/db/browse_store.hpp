#pragma once
// The browsing view's reads of the entries table: a filtered page with its total, the count of one
// day, and the numbers of the browsing tree. Each runs on a connection whose lock the caller holds;
// the filtered page runs within a QueryBudget.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "db/query_budget.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::db {

inline constexpr std::uint64_t kDefaultPageLimit = 20;

struct EntryFilter {
    std::optional<std::string> category;  // exact, the empty text included
    std::optional<std::string> source;    // exact
    std::optional<std::string> query;     // held by the raw or clean text, the title or the tags
    std::optional<std::uint64_t> limit;   // 20 when absent; 2^63 or more means no limit
    std::optional<std::uint64_t> offset;
};

// Entries newest first, with the number of all that pass the filter.
Result<EntryPage> list_entries_filtered(Connection& connection, const EntryFilter& filter,
                                        const QueryLimits& limits = {});

// Entries whose time stamp falls on the local date "YYYY-MM-DD".
Result<std::int64_t> count_entries_of_day(Connection& connection, std::string_view date);

// Entries in all and by category (no category and the empty one share the key "") and by source,
// each list largest first; the newest 60 summary keys.
Result<TreeStats> tree_stats(Connection& connection);

}  // namespace korvane::db
