#include "db/schema.hpp"

#include "db/fts_rekey.hpp"
#include "db/query_indexes.hpp"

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

}  // namespace

Status init_db(Connection& connection) {
    // The journal mode persists in the file; the busy timeout is set again here as well as at open.
    if (auto wal = execute_batch(connection, "PRAGMA journal_mode=WAL"); !wal) return wal;
    if (auto busy = execute_batch(connection, "PRAGMA busy_timeout=5000"); !busy) return busy;
    // Every row write commits on its own; with the write-ahead log, NORMAL syncs at checkpoints
    // instead of at each commit. The file stays consistent after a crash; at most the last few
    // commits before a power loss are lost, instead of paying a disk flush per statement.
    if (auto sync = execute_batch(connection, "PRAGMA synchronous=NORMAL"); !sync) return sync;
    if (auto schema = execute_batch(connection, kSchema); !schema) return schema;
    if (auto indexes = create_query_indexes(connection); !indexes) return indexes;
    return key_fts_rows_once(connection);
}

}  // namespace korvane::db
