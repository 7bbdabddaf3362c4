#pragma once
// The database schema, created on every start; there are no migrations.

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

// Sets write-ahead logging and the busy timeout, then creates every table and index that is missing,
// each statement on its own (no transaction). The first failure is returned and nothing after it runs.
Status init_db(Connection& connection);

}  // namespace korvane::db
