#include <set>

#include "db/fts_index.hpp"
#include "db/text_helpers.hpp"
#include "db_test_support.hpp"

namespace korvane::db::testing {
namespace {

// Listed in rowid order, which is creation order. Each autoindex follows its table, and the five
// entries_fts_* shadow tables follow the full-text table. The three browsing indexes come last,
// after reminders.
const Rows kExpectedObjects = {
    {"table", "entries"},
    {"index", "sqlite_autoindex_entries_1"},
    {"table", "sqlite_sequence"},
    {"index", "idx_entries_created"},
    {"index", "idx_entries_processed"},
    {"index", "idx_entries_source"},
    {"table", "summaries"},
    {"index", "sqlite_autoindex_summaries_1"},
    {"table", "entries_fts"},
    {"table", "entries_fts_data"},
    {"table", "entries_fts_idx"},
    {"table", "entries_fts_content"},
    {"table", "entries_fts_docsize"},
    {"table", "entries_fts_config"},
    {"table", "reminders"},
    {"index", "idx_reminders_next_fire"},
    {"index", "idx_entries_pending"},
    {"index", "idx_entries_category_created"},
    {"index", "idx_entries_source_created"},
};

// Column name, declared type, NOT NULL, default, primary-key position.
const Rows kEntriesColumns = {
    {"id", "INTEGER", "0", "NULL", "1"},          {"raw_content", "TEXT", "1", "NULL", "0"},
    {"content_hash", "TEXT", "1", "NULL", "0"},   {"clean_content", "TEXT", "0", "NULL", "0"},
    {"title", "TEXT", "0", "NULL", "0"},          {"category", "TEXT", "0", "NULL", "0"},
    {"tags", "TEXT", "0", "NULL", "0"},           {"source", "TEXT", "1", "'clipboard'", "0"},
    {"processed", "INTEGER", "1", "0", "0"},      {"created_at", "TEXT", "1", "NULL", "0"},
    {"processed_at", "TEXT", "0", "NULL", "0"},
};
// Summaries are keyed by their date text; status defaults to 'done'.
const Rows kSummariesColumns = {
    {"date", "TEXT", "0", "NULL", "1"},          {"content", "TEXT", "1", "NULL", "0"},
    {"markdown_path", "TEXT", "0", "NULL", "0"}, {"status", "TEXT", "1", "'done'", "0"},
    {"created_at", "TEXT", "1", "NULL", "0"},
};
// In reminders, note is NOT NULL with an empty default, and enabled defaults to 1.
const Rows kRemindersColumns = {
    {"id", "INTEGER", "0", "NULL", "1"},          {"title", "TEXT", "1", "NULL", "0"},
    {"note", "TEXT", "1", "''", "0"},             {"kind", "TEXT", "1", "NULL", "0"},
    {"time_of_day", "TEXT", "1", "NULL", "0"},    {"weekday", "INTEGER", "0", "NULL", "0"},
    {"fire_date", "TEXT", "0", "NULL", "0"},      {"next_fire_at", "TEXT", "1", "NULL", "0"},
    {"enabled", "INTEGER", "1", "1", "0"},        {"last_fired_at", "TEXT", "0", "NULL", "0"},
    {"created_at", "TEXT", "1", "NULL", "0"},
};

Rows objects(Connection& connection) {
    // Ordering by rowid gives creation order, which kExpectedObjects fixes.
    return query(connection, "SELECT type, name FROM sqlite_master ORDER BY rowid");
}

Rows columns_of(Connection& connection, const std::string& table) {
    // "notnull" is quoted because NOTNULL is an SQL keyword. A missing default reads as the text
    // NULL, so every row compares as strings.
    return query(connection, "SELECT name, type, \"notnull\", coalesce(dflt_value, 'NULL'), pk FROM pragma_table_info('" +
                                 table + "')");
}

using SchemaTest = StoreTest;

TEST_F(SchemaTest, CreatesTheWholeSchemaInOrder) {
    EXPECT_EQ(objects(db()), kExpectedObjects);
    EXPECT_EQ(columns_of(db(), "entries"), kEntriesColumns);
    EXPECT_EQ(columns_of(db(), "summaries"), kSummariesColumns);
    EXPECT_EQ(columns_of(db(), "reminders"), kRemindersColumns);
    // doc_type and doc_id are stored in the full-text row, so matches map back to their document.
    EXPECT_EQ(query(db(), "SELECT name FROM pragma_table_info('entries_fts')"),
              (Rows{{"doc_type"}, {"doc_id"}, {"raw_content"}, {"clean_content"}, {"title"}, {"category"}, {"tags"},
                    {"summary_text"}}));
    const std::string fts_sql = query_value(db(), "SELECT sql FROM sqlite_master WHERE name = 'entries_fts'");
    EXPECT_NE(fts_sql.find("doc_id UNINDEXED"), std::string::npos) << fts_sql;
    EXPECT_NE(fts_sql.find("tokenize = 'trigram'"), std::string::npos) << fts_sql;
    // idx_reminders_next_fire covers (enabled, next_fire_at), the same columns the due query
    // filters and orders by.
    EXPECT_EQ(query(db(), "SELECT name, tbl_name, sql FROM sqlite_master WHERE name LIKE 'idx_%' ORDER BY rowid"),
              (Rows{{"idx_entries_created", "entries", "CREATE INDEX idx_entries_created ON entries(created_at)"},
                    {"idx_entries_processed", "entries", "CREATE INDEX idx_entries_processed ON entries(processed)"},
                    {"idx_entries_source", "entries", "CREATE INDEX idx_entries_source ON entries(source)"},
                    {"idx_reminders_next_fire", "reminders",
                     "CREATE INDEX idx_reminders_next_fire ON reminders(enabled, next_fire_at)"},
                    {"idx_entries_pending", "entries", "CREATE INDEX idx_entries_pending ON entries(processed, created_at)"},
                    {"idx_entries_category_created", "entries",
                     "CREATE INDEX idx_entries_category_created ON entries(category, created_at)"},
                    {"idx_entries_source_created", "entries",
                     "CREATE INDEX idx_entries_source_created ON entries(source, created_at)"}}));
    // busy_timeout is in milliseconds.
    EXPECT_EQ(query_value(db(), "PRAGMA busy_timeout"), "5000");
    EXPECT_EQ(query_value(db(), "PRAGMA synchronous"), "1");  // NORMAL
}

TEST_F(SchemaTest, StartingAgainOnAnExistingFileKeepsEverythingAddsMissingIndexesAndWalPersists) {
    // A database made before the browsing indexes existed.
    exec(db(),
         "DROP INDEX idx_entries_pending; DROP INDEX idx_entries_category_created; "
         "DROP INDEX idx_entries_source_created;");
    exec(db(),
         "INSERT INTO entries (raw_content, content_hash, created_at) VALUES ('kept', 'h1', '2025-03-09 10:00:00');"
         "INSERT INTO summaries (date, content, markdown_path, created_at) VALUES ('2025-03-09', 'm', 'p', 'c');"
         "INSERT INTO reminders (title, kind, time_of_day, next_fire_at, created_at) "
         "VALUES ('r', 'daily', '08:00', '2025-03-10 08:00:00', 'c');");
    // Summaries have 5 columns and entries 11, so six zero columns pad summaries for UNION ALL (5
    // + 6 = 11).
    const Rows before = query(db(), "SELECT * FROM entries UNION ALL SELECT *, 0, 0, 0, 0, 0, 0 FROM summaries");
    // Closing the fixture's connection leaves the file alone for the reopen.
    connection.reset();

    auto reopened = Connection::open((dir.path() / "korvane.db").string(), clock);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    // A connection that has not run init_db sees the mode stored in the file.
    EXPECT_EQ(query_value(*reopened, "PRAGMA journal_mode"), "wal");
    // init_db on the existing file recreates the three dropped indexes; since they were created
    // last, the object list matches a fresh file.
    ASSERT_TRUE(init_db(*reopened).ok());
    EXPECT_EQ(objects(*reopened), kExpectedObjects);
    EXPECT_EQ(query(*reopened, "SELECT * FROM entries UNION ALL SELECT *, 0, 0, 0, 0, 0, 0 FROM summaries"), before);
    EXPECT_EQ(query_value(*reopened, "SELECT count(*) FROM reminders"), "1");
}

TEST(Connection, OpenFailureNamesThePath) {
    TempDir dir;
    const std::string path = (dir.path() / "missing-folder" / "korvane.db").string();
    // The parent folder does not exist, so open fails, and the error text ends with the path
    // given.
    auto opened = Connection::open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "unable to open database file: " + path);
}

TEST(Connection, OpensWithExtendedCodesAndStatementErrorsCarrySqliteMessages) {
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.ok()) << opened.error();
    // open itself sets the 5000 ms timeout, even on an in-memory database.
    EXPECT_EQ(query_value(*opened, "PRAGMA busy_timeout"), "5000");
    ASSERT_TRUE(execute_batch(*opened, "CREATE TABLE t (x TEXT NOT NULL UNIQUE)").ok());

    auto bad_sql = Statement::prepare(*opened, "SELECT nope FROM t");
    ASSERT_FALSE(bad_sql.ok());
    EXPECT_EQ(bad_sql.error(), "no such column: nope");

    auto insert = prepare_bound(*opened, "INSERT INTO t (x) VALUES (?1)", std::string_view("a"));
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(insert->run().ok());
    auto again = prepare_bound(*opened, "INSERT INTO t (x) VALUES (?1)", std::string_view("a"));
    ASSERT_TRUE(again.ok());
    const Status refused = again->run();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "UNIQUE constraint failed: t.x");
    // The extended code is UNIQUE, not plain CONSTRAINT, because open turns extended result codes
    // on.
    EXPECT_EQ(sqlite3_extended_errcode(opened->handle()), SQLITE_CONSTRAINT_UNIQUE);
}

TEST(Connection, ColumnReadersRefuseTheWrongKindAndBadUtf8) {
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.ok());
    // One row with an integer, a NULL, a text cast from bytes that column_text rejects as UTF-8, a
    // blob and a plain text.
    auto row = Statement::prepare(*opened, "SELECT 1 AS n, NULL AS missing, CAST(X'C328' AS TEXT) AS broken, "
                                           "X'41' AS blob, 'ok' AS text");
    ASSERT_TRUE(row.ok());
    ASSERT_TRUE(*row->step());
    // Messages give the zero-based column index and the column's name.
    EXPECT_EQ(row->column_text(0).error(), "column 0 (n): expected text, found integer");
    EXPECT_EQ(row->column_text(1).error(), "column 1 (missing): expected text, found null");
    EXPECT_EQ(row->column_int64(1).error(), "column 1 (missing): expected integer, found null");
    EXPECT_EQ(row->column_text(2).error(), "column 2 (broken): text is not valid UTF-8");
    EXPECT_EQ(row->column_optional_text(2).error(), "column 2 (broken): text is not valid UTF-8");
    EXPECT_EQ(row->column_optional_text(3).error(), "column 3 (blob): expected text or null, found blob");
    EXPECT_EQ(row->column_optional_int64(4).error(), "column 4 (text): expected integer or null, found text");
    // The optional readers accept NULL as nullopt but still refuse a wrong kind or bad UTF-8.
    EXPECT_EQ(*row->column_optional_text(1), std::nullopt);
    EXPECT_EQ(*row->column_optional_int64(0), 1);
    EXPECT_EQ(*row->column_text(4), "ok");
}

// --- full-text upkeep ---

using FtsTest = StoreTest;

Rows fts_rows_of(Connection& connection, const std::string& doc_type, const std::string& doc_id) {
    // Type and id are spliced as literals, so they must hold no single quote.
    return query(connection, "SELECT doc_type, doc_id, raw_content, clean_content, title, category, tags, summary_text "
                             "FROM entries_fts WHERE doc_type = '" + doc_type + "' AND doc_id = '" + doc_id + "'");
}

TEST_F(FtsTest, UpsertKeepsOneRowPerDocumentHoldingTheLatestValues) {
    struct Case {
        std::string doc_type;
        std::string doc_id;
    };
    // An entry, a daily and a weekly summary, and keys that take the hashed row ids.
    const Case cases[] = {{"entry", "7"},          {"summary", "2025-02-14"}, {"summary", "2025-W07"},
                          {"summary", "2025-W7"}, {"summary", "whatever"},   {"entry", "007"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(upsert_fts_row(db(), c.doc_type, c.doc_id, {"r1", "c1", "t1", "k1", "g1", "s1"}).ok());
    }
    for (const Case& c : cases) {
        // The second upsert replaces the document's row rather than adding one, so "7" and "007",
        // or "2025-W7" and "2025-W07", stay separate documents.
        ASSERT_TRUE(upsert_fts_row(db(), c.doc_type, c.doc_id, {"r2", "c2", "t2", "k2", "g2", "s2"}).ok());
        EXPECT_EQ(fts_rows_of(db(), c.doc_type, c.doc_id),
                  (Rows{{c.doc_type, c.doc_id, "r2", "c2", "t2", "k2", "g2", "s2"}}))
            << c.doc_type << " " << c.doc_id;
    }
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries_fts"), std::to_string(std::size(cases)));
}

TEST(FtsRowid, EveryRealKeyHasItsOwnRowIdAndNoneMeetsAnEntry) {
    using namespace std::chrono;
    // A canonical decimal entry id is its own row id, up to INT64_MAX.
    EXPECT_EQ(fts_rowid_for("entry", "1"), 1);
    EXPECT_EQ(fts_rowid_for("entry", "9223372036854775807"), INT64_MAX);
    std::set<std::int64_t> seen;
    std::size_t keys = 0;
    const auto add = [&](std::string_view doc_type, const std::string& doc_id) {
        // Every other key must get a negative row id, so none can collide with an entry.
        const std::int64_t rowid = fts_rowid_for(doc_type, doc_id);
        EXPECT_LT(rowid, 0) << doc_id;
        seen.insert(rowid);
        ++keys;
    };
    // Every day from 1990 to 2100 (40515 + 27 leap days = 40542) and weeks 01 to 53 of each year
    // (111 × 53 = 5883), plus ten odd keys: 46435 keys in all. A set of the same size means no two
    // share a row id.
    for (sys_days d = sys_days{year{1990} / 1 / 1}; d <= sys_days{year{2100} / 12 / 31}; d += days{1}) {
        add("summary", format_date(year_month_day{d}));
    }
    for (int y = 1990; y <= 2100; ++y) {
        for (int w = 1; w <= 53; ++w) {
            add("summary", std::to_string(y) + (w < 10 ? "-W0" : "-W") + std::to_string(w));
        }
    }
    // Keys outside both patterns, and entry ids that are not canonical decimals.
    for (const char* other : {"2025-W7", "2025-w07", "2025-02-1", "", "x"}) add("summary", other);
    for (const char* other : {"0", "-1", "01", "9223372036854775808", "abc"}) add("entry", other);
    EXPECT_EQ(seen.size(), keys);
}

TEST_F(FtsTest, MatchFindsSubstringsOfThreeCharactersAndMore) {
    ASSERT_TRUE(upsert_fts_row(db(), "entry", "1", {.raw_content = "Hello World 数据库设计"}).ok());
    ASSERT_TRUE(upsert_fts_row(db(), "entry", "2", {.raw_content = "plain", .title = "标题"}).ok());
    ASSERT_TRUE(upsert_fts_row(db(), "summary", "2025-03-09", {.summary_text = "本周总结"}).ok());
    struct Case {
        const char* query;
        Rows ids;
    };
    const Case cases[] = {
        {"\"entry\"", {{"1"}, {"2"}}},   // every entry, through doc_type
        {"\"mar\"", {{"2025-03-09"}}},   // every summary, through doc_type
        {"\"WORLD\"", {{"1"}}},          // ASCII ignores case
        {"\"据库设\"", {{"1"}}},         // a CJK substring of three characters
        {"\"周总结\"", {{"2025-03-09"}}},
        {"\"数据\"", {}},                // two characters cannot match
        {"\"标题\"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(query(db(), std::string("SELECT doc_id FROM entries_fts WHERE entries_fts MATCH '") + c.query +
                                  "' ORDER BY doc_id"),
                  c.ids)
            << c.query;
    }
}

// --- text helpers ---

TEST(TextHelpers, EscapeLikeMatchesLiterallyInARealQuery) {
    EXPECT_EQ(escape_like("%_\\"), "\\%\\_\\\\");
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.ok());
    exec(*opened, "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('50%'), ('500'), ('a_b'), ('axb'), "
                  "('C:\\dir'), ('C:dir'), ('C:\\\\dir');");
    struct Case {
        std::string_view needle;
        Rows matches;
    };
    for (const Case& c : {Case{"50%", {{"50%"}}}, Case{"a_b", {{"a_b"}}}, Case{"C:\\dir", {{"C:\\dir"}}},
                          Case{"C:\\\\", {{"C:\\\\dir"}}}, Case{"%", {{"50%"}}}}) {
        auto statement = prepare_bound(*opened, "SELECT x FROM t WHERE x LIKE '%' || ?1 || '%' ESCAPE '\\' ORDER BY x",
                                       escape_like(c.needle));
        ASSERT_TRUE(statement.ok()) << statement.error();
        Rows found;
        while (*statement->step()) found.push_back({*statement->column_text(0)});
        EXPECT_EQ(found, c.matches) << c.needle;
    }
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

TEST(TextHelpers, TruncateCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string expected;
    };
    // n counts characters, not bytes. Text longer than n keeps its first n characters and gains an
    // ellipsis, and a four-byte emoji counts as one. With n = 0, any non-empty text becomes the
    // ellipsis alone, while empty text stays empty.
    const Case cases[] = {
        {repeat("a", 40), 40, repeat("a", 40)},
        {repeat("a", 41), 40, repeat("a", 40) + "…"},
        {repeat("中", 40), 40, repeat("中", 40)},
        {repeat("中", 41), 40, repeat("中", 40) + "…"},
        {repeat("a", 39) + "😀", 40, repeat("a", 39) + "😀"},
        {repeat("a", 39) + "😀x", 40, repeat("a", 39) + "😀…"},
        {repeat("a", 40) + "😀", 40, repeat("a", 40) + "…"},
        {"", 40, ""},
        {"", 0, ""},
        {"abc", 0, "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(truncate_chars(c.text, c.n), c.expected) << c.text << " / " << c.n;
}

TEST(TextHelpers, ContentHashIsLowerCaseSha256) {
    EXPECT_EQ(content_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(content_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The input is hashed as given, so a change of case gives a different hash.
    EXPECT_NE(content_hash("Abc"), content_hash("abc"));
}

}  // namespace
}  // namespace korvane::db::testing
