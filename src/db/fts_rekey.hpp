#pragma once
// Putting every full-text row at the row id of its document, once per database file. A file written by
// another program may hold its full-text rows at automatic row ids; the upkeep of this program finds a
// document's row by its row id alone, so such rows would be missed, doubled or in the way.

#include <cstdint>

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

// PRAGMA user_version of a file whose full-text rows have been put at their documents' row ids.
inline constexpr std::int64_t kFtsKeyedVersion = 1;

// For a file not yet marked with kFtsKeyedVersion: when a full-text row sits at another row id than its
// document's, or the rows do not match the stored entries and summaries in number, the full-text rows
// are written afresh from the entries and summaries; then the file is marked. All in one transaction.
Status key_fts_rows_once(Connection& connection);

// Whether the file is marked: every document has exactly one full-text row, at its own row id. Until
// then (the marking did not fit on the disk at start) a row may sit elsewhere or be missing, and
// whoever relies on the row ids must not; a file that cannot be read counts as not marked.
bool fts_rows_keyed(Connection& connection);

}  // namespace korvane::db
