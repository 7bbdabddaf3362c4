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

// A search whose trimmed query is longer than this is refused before any statement runs. (The
// browsing filter, a substring test, takes a query of any length.)
inline constexpr std::size_t kMaxQueryBytes = 20'000;
inline constexpr std::string_view kQueryTooLongError = "查询内容过长（超过 20000 字节），请缩短后再搜索";

// The words of a trimmed query that the full-text index can look up, in order: split at runs of
// Unicode white space and at U+0000 (a full-text query ends at its first U+0000), those of at least
// three characters (a trigram index matches nothing shorter).
std::vector<std::string_view> index_words(std::string_view query);

// A word as one FTS5 string: in double quotes, its own double quotes doubled.
std::string quoted_term(std::string_view word);

// The full-text terms of a trimmed query: its index words, each quoted, in order of first appearance.
// A repeated word gives one term: it cannot change which rows match, and FTS5's cost grows with the
// square of the number of terms. A query holding U+0000 gives none: no full-text query can hold that
// character, so such a query is left to the substring match, which takes it as itself.
std::vector<std::string> fts_terms(std::string_view query);

// The MATCH text of the terms: restricted to the content columns, so that the document kind stored
// in doc_type ("entry", "summary") never matches a query word such as "try" or "sum".
std::string fts_match_text(const std::vector<std::string>& terms);

// SQLite binds signed 64-bit numbers; a larger limit or offset means "no limit" in practice.
std::int64_t bindable_count(std::uint64_t count);

Result<std::vector<SearchHit>> search_documents(Connection& connection, std::string_view query,
                                                std::uint64_t limit, const QueryLimits& limits = {});

}  // namespace korvane::db
