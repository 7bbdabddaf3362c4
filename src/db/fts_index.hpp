#pragma once
// Upkeep of the full-text table entries_fts: one row per (doc_type, doc_id), written only here.

#include <cstdint>
#include <string_view>

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

// The texts of one full-text row, in the table's column order after doc_type and doc_id. A column
// that does not apply to the document holds "".
struct FtsColumns {
    std::string_view raw_content = "";
    std::string_view clean_content = "";
    std::string_view title = "";
    std::string_view category = "";
    std::string_view tags = "";
    std::string_view summary_text = "";
};

// The row id that a document's full-text row always has, so that replacing it is a look-up by row id
// instead of a scan of the whole table:
//  - an entry ("entry", canonical positive decimal id): the entry id itself;
//  - a summary with a daily key "DDDD-DD-DD" or a weekly key "DDDD-WDD" (D an ASCII digit): a
//    negative number built from the digits, one per key, daily and weekly ranges apart;
//  - any other document: a negative number from a hash of doc_type and doc_id, below both ranges.
std::int64_t fts_rowid_for(std::string_view doc_type, std::string_view doc_id);

// Replaces the document's full-text row at its own row id, all or nothing (a savepoint when the caller
// has a transaction open). Another document's row found at that row id (a database written by another
// program) is moved aside, never overwritten. On a file whose rows are not yet all at their own row
// ids (fts_rows_keyed), the document's previous row is removed wherever it is.
Status upsert_fts_row(Connection& connection, std::string_view doc_type, std::string_view doc_id,
                      const FtsColumns& columns);

}  // namespace korvane::db
