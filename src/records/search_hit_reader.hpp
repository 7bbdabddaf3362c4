#pragma once
// Reads the search hits the page sends back (the `hits` argument of ai_answer) from the parsed
// argument. Each element is an object of the nine keys or an array of the nine values in key order;
// the first element that fails ends the reading with its error text.

#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane {

Result<std::vector<SearchHit>> read_search_hits(const nlohmann::json& hits);

// One element of that list.
Result<SearchHit> read_search_hit(const nlohmann::json& element);

}  // namespace korvane
