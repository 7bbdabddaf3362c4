#pragma once
// The search box: ranked full-text hits over entries and summaries, filled up to the limit with
// substring matches; an empty query lists the newest entries and summaries instead.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "lib/app_state.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::commands {

inline constexpr std::uint64_t kDefaultSearchLimit = 50;

// On a connection the caller already holds (a read connection does).
Result<std::vector<SearchHit>> search(db::Connection& connection, std::string_view query,
                                      std::optional<std::uint64_t> limit);
// Under the database lock of `state`.
Result<std::vector<SearchHit>> search(AppState& state, std::string_view query, std::optional<std::uint64_t> limit);

}  // namespace korvane::commands
