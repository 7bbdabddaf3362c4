#pragma once
// The search over entries and summaries: ranked full-text hits, then substring hits to fill up to the
// limit; an empty query lists the newest entries and summaries instead. Runs on a connection whose
// lock the caller holds, within a QueryBudget.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "db/query_budget.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::db {

// A trimmed query longer than this is refused before any statement runs.
inline constexpr std::size_t kMaxQueryBytes = 20'000;
inline constexpr std::string_view kQueryTooLongError = "查询内容过长（超过 20000 字节），请缩短后再搜索";

// The full-text terms of a trimmed query: its words (split at runs of Unicode white space) of at
// least three characters, each as one quoted FTS5 string with inner quotes doubled, in order of first
// appearance. A repeated word gives one term: it cannot change which rows match, and FTS5's cost
// grows with the square of the number of terms.
std::vector<std::string> fts_terms(std::string_view query);

// The MATCH text of the terms: restricted to the content columns, so that the document kind stored
// in doc_type ("entry", "summary") never matches a query word such as "try" or "sum".
std::string fts_match_text(const std::vector<std::string>& terms);

// SQLite binds signed 64-bit numbers; a larger limit or offset means "no limit" in practice.
std::int64_t bindable_count(std::uint64_t count);

Result<std::vector<SearchHit>> search_documents(Connection& connection, std::string_view query,
                                                std::uint64_t limit, const QueryLimits& limits = {});

}  // namespace korvane::db
