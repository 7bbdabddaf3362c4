#pragma once
// The database schema, created on every start; there are no migrations.

#include <string>
#include <vector>

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

// What the start-up upkeep of an existing database could not do this time. Nothing depends on it
// being done: it is tried again at the next start.
struct UpkeepLeft {
    std::vector<std::string> steps;  // e.g. "index idx_entries_pending", "full-text row keys"
    std::string error;               // the first failure's text
    bool empty() const { return steps.empty(); }
};

// Sets write-ahead logging and the busy timeout, then creates every table and index that is missing,
// each statement on its own (no transaction). A database without tables gets the whole schema, the
// query indexes and the full-text row keys, or the first failure (nothing after it runs). On a
// database that has its tables, the schema statements still must succeed, while the upkeep that
// later versions added (the query indexes, putting the full-text rows at their documents' row ids)
// may fail, say on a full disk: what was left undone is returned, and every read and write works
// without it.
Result<UpkeepLeft> prepare_database(Connection& connection);

// prepare_database, with upkeep left undone counted as a failure: for stores that must be complete.
Status init_db(Connection& connection);

}  // namespace korvane::db
