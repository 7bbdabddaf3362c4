#pragma once
// Indexes that serve the browsing view and the clean-up loop's reads: created on every start, so
// that a database made before them gets them too (once, at the cost of one pass over the table).

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

Status create_query_indexes(Connection& connection);

}  // namespace korvane::db
