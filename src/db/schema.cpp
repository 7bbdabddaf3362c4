#include "db/schema.hpp"

#include "db/fts_rekey.hpp"
#include "db/query_indexes.hpp"
#include "db/row_reading.hpp"

namespace korvane::db {

namespace {

// Run as one batch, statement by statement; on an existing database each finds its object and does
// nothing.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    raw_content TEXT NOT NULL,
    content_hash TEXT NOT NULL UNIQUE,
    clean_content TEXT,
    title TEXT,
    category TEXT,
    tags TEXT,
    source TEXT NOT NULL DEFAULT 'clipboard',
    processed INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    processed_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_entries_created ON entries(created_at);
CREATE INDEX IF NOT EXISTS idx_entries_processed ON entries(processed);
CREATE INDEX IF NOT EXISTS idx_entries_source ON entries(source);
CREATE TABLE IF NOT EXISTS summaries (
    date TEXT PRIMARY KEY,
    content TEXT NOT NULL,
    markdown_path TEXT,
    status TEXT NOT NULL DEFAULT 'done',
    created_at TEXT NOT NULL
);
CREATE VIRTUAL TABLE IF NOT EXISTS entries_fts USING fts5(
    doc_type,
    doc_id UNINDEXED,
    raw_content,
    clean_content,
    title,
    category,
    tags,
    summary_text,
    tokenize = 'trigram'
);
CREATE TABLE IF NOT EXISTS reminders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    note TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL,
    time_of_day TEXT NOT NULL,
    weekday INTEGER,
    fire_date TEXT,
    next_fire_at TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    last_fired_at TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_reminders_next_fire ON reminders(enabled, next_fire_at);
)sql";

Result<bool> has_entries_table(Connection& connection) {
    auto count =
        single_number(connection, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'");
    if (!count) return fail(count.error());
    return *count > 0;
}

}  // namespace

Result<UpkeepLeft> prepare_database(Connection& connection) {
    // The journal mode persists in the file; the busy timeout is set again here as well as at open.
    if (auto wal = execute_batch(connection, "PRAGMA journal_mode=WAL"); !wal) return fail(wal.error());
    if (auto busy = execute_batch(connection, "PRAGMA busy_timeout=5000"); !busy) return fail(busy.error());
    // Every row write commits on its own; with the write-ahead log, NORMAL syncs at checkpoints
    // instead of at each commit. The file stays consistent after a crash; at most the last few
    // commits before a power loss are lost, instead of paying a disk flush per statement.
    if (auto sync = execute_batch(connection, "PRAGMA synchronous=NORMAL"); !sync) return fail(sync.error());
    auto existed = has_entries_table(connection);
    if (!existed) return fail(existed.error());
    if (auto schema = execute_batch(connection, kSchema); !schema) return fail(schema.error());

    // Each step on its own, so that one that does not fit leaves the others done.
    UpkeepLeft left;
    const auto attempt = [&](std::string step, const Status& done) {
        if (done) return true;
        if (left.empty()) left.error = done.error();
        left.steps.push_back(std::move(step));
        return *existed;  // a new database is whole or fails
    };
    for (const QueryIndex& index : kQueryIndexes) {
        if (!attempt("index " + std::string(index.name), execute_batch(connection, index.sql))) return fail(left.error);
    }
    if (!attempt("full-text row keys", key_fts_rows_once(connection))) return fail(left.error);
    return left;
}

Status init_db(Connection& connection) {
    auto prepared = prepare_database(connection);
    if (!prepared) return fail(prepared.error());
    if (!prepared->empty()) return fail(prepared->error);
    return success();
}

}  // namespace korvane::db
