#pragma once
// The search box: ranked full-text hits over entries and summaries, filled up to the limit with
// substring matches; an empty query lists the newest entries and summaries instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_state.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::commands {

inline constexpr std::uint64_t kDefaultSearchLimit = 50;

// The full-text terms of a trimmed query: its words (split at runs of Unicode white space) of at
// least three characters, each as one quoted FTS5 string with inner quotes doubled, in order.
std::vector<std::string> fts_terms(std::string_view query);

// The MATCH text of the terms: restricted to the content columns, so that the document kind stored
// in doc_type ("entry", "summary") never matches a query word such as "try" or "sum".
std::string fts_match_text(const std::vector<std::string>& terms);

Result<std::vector<SearchHit>> search(AppState& state, std::string_view query, std::optional<std::uint64_t> limit);

}  // namespace korvane::commands
