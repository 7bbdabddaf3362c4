// A database written by another program, whose full-text rows sit at automatic row ids: the upkeep
// keeps working on it, and the first start puts every row at its document's row id, once.

#include "db/browse_store.hpp"
#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/fts_rekey.hpp"
#include "db/search_store.hpp"
#include "db/summary_store.hpp"
#include "db_test_support.hpp"

namespace korvane::db::testing {
namespace {

constexpr const char* kFtsRows =
    "SELECT rowid, doc_type, doc_id, raw_content, clean_content, title, category, tags, summary_text "
    "FROM entries_fts ORDER BY rowid";

class ForeignRowidsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Three entries and a summary, indexed in another order with automatic row ids: rowid 1 holds
        // the summary, 2 entry 3, 3 entry 1, 4 entry 2. Entry 4 has no full-text row at all.
        exec(db(),
             "PRAGMA user_version = 0;"
             "INSERT INTO entries (id, raw_content, content_hash, created_at) VALUES "
             "(1, 'alpha one', 'h1', '2025-03-09 10:00:00'), (2, 'beta two', 'h2', '2025-03-09 10:00:01'), "
             "(3, 'gamma three', 'h3', '2025-03-09 10:00:02'), (4, 'delta four', 'h4', '2025-03-09 10:00:03');"
             "UPDATE entries SET clean_content = 'alpha clean', title = 'A', category = '代码', tags = '[\"t\"]', "
             "processed = 1 WHERE id = 1;"
             "INSERT INTO summaries (date, content, markdown_path, created_at) VALUES "
             "('2025-03-08', 'summary text', '/s.md', '2025-03-09 09:00:00');"
             "INSERT INTO entries_fts (doc_type, doc_id, raw_content, clean_content, title, category, tags, "
             "summary_text) VALUES ('summary', '2025-03-08', '', '', '', '', '', 'summary text'), "
             "('entry', '3', 'gamma three', '', '', '', '', ''), "
             "('entry', '1', 'alpha one', 'alpha clean', 'A', '代码', '[\"t\"]', ''), "
             "('entry', '2', 'beta two', '', '', '', '', '');");
    }

    Rows matches(const std::string& phrase) {
        return query(db(), "SELECT doc_type, doc_id FROM entries_fts WHERE entries_fts MATCH '\"" + phrase +
                               "\"' ORDER BY doc_type, doc_id");
    }

    void restart() {
        connection.reset();
        auto reopened = Connection::open((dir.path() / "korvane.db").string(), clock);
        ASSERT_TRUE(reopened.ok()) << reopened.error();
        connection.emplace(std::move(*reopened));
        const Status initialised = init_db(db());
        ASSERT_TRUE(initialised.ok()) << initialised.error();
    }
};

TEST_F(ForeignRowidsTest, UpkeepMovesAnotherDocumentsRowAsideInsteadOfFailing) {
    // Entry 1's own row id holds the summary's row; entry 4's holds entry 2's, whose own row id holds
    // entry 3's; the new entry 5 then finds entry 2's row moved to its row id.
    const Status first = apply_ai_result(db(), 1, "alpha newer", "", "", "[]");
    ASSERT_TRUE(first.ok()) << first.error();
    const Status fourth = apply_ai_result(db(), 4, "delta clean", "D", "文章", "[]");
    ASSERT_TRUE(fourth.ok()) << fourth.error();
    auto added = insert_entry(db(), "epsilon five", "clipboard", false);
    ASSERT_TRUE(added.ok()) << added.error();
    ASSERT_EQ(**added, 5);

    EXPECT_EQ(query(db(), "SELECT rowid, doc_id, clean_content FROM entries_fts WHERE rowid IN (1, 4, 5) ORDER BY rowid"),
              (Rows{{"1", "1", "alpha newer"}, {"4", "4", "delta clean"}, {"5", "5", ""}}));
    // The rows moved aside are still found, and the replaced row of entry 1 is gone wherever it sat.
    EXPECT_EQ(matches("alpha"), (Rows{{"entry", "1"}}));
    EXPECT_EQ(matches("summary text"), (Rows{{"summary", "2025-03-08"}}));
    EXPECT_EQ(matches("beta two"), (Rows{{"entry", "2"}}));
    EXPECT_EQ(matches("gamma"), (Rows{{"entry", "3"}}));
    EXPECT_EQ(matches("epsilon"), (Rows{{"entry", "5"}}));
}

TEST_F(ForeignRowidsTest, SearchesAndFiltersAnswerTheSameBeforeAndAfterTheRowsArePutInPlace) {
    struct Case {
        const char* query;
        std::vector<std::string> search_ids;  // the hits' doc ids, in order
        std::vector<std::int64_t> filter_ids;
    };
    const Case cases[] = {
        // Entry 3's row sits at entry 2's row id.
        {"gamma", {"3"}, {3}},
        {"gamma three", {"3"}, {3}},
        // Entry 4 has no full-text row: only the substring stage finds it.
        {"delta", {"4"}, {4}},
        {"four", {"4"}, {4}},
        {"alpha", {"1"}, {1}},
        {"summary", {"2025-03-08"}, {}},
    };
    for (const bool marked : {false, true}) {
        if (marked) restart();
        ASSERT_EQ(fts_rows_keyed(db()), marked);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + (marked ? ", marked" : ", not marked"));
            auto hits = search_documents(db(), c.query, 50);
            ASSERT_TRUE(hits.ok()) << hits.error();
            std::vector<std::string> search_ids;
            for (const SearchHit& hit : *hits) search_ids.push_back(hit.doc_id);
            EXPECT_EQ(search_ids, c.search_ids);

            EntryFilter filter;
            filter.query = c.query;
            auto page = list_entries_filtered(db(), filter);
            ASSERT_TRUE(page.ok()) << page.error();
            std::vector<std::int64_t> filter_ids;
            for (const Entry& entry : page->entries) filter_ids.push_back(entry.id);
            EXPECT_EQ(filter_ids, c.filter_ids);
            EXPECT_EQ(page->total, c.filter_ids.size());
        }
    }
}

TEST_F(ForeignRowidsTest, FirstStartPutsEveryRowAtItsDocumentsRowIdOnce) {
    restart();
    EXPECT_EQ(query_value(db(), "PRAGMA user_version"), std::to_string(kFtsKeyedVersion));
    const std::string summary_rowid = std::to_string(fts_rowid_for("summary", "2025-03-08"));
    EXPECT_EQ(query(db(), kFtsRows),
              (Rows{{summary_rowid, "summary", "2025-03-08", "", "", "", "", "", "summary text"},
                    {"1", "entry", "1", "alpha one", "alpha clean", "A", "代码", "[\"t\"]", ""},
                    {"2", "entry", "2", "beta two", "", "", "", "", ""},
                    {"3", "entry", "3", "gamma three", "", "", "", "", ""},
                    {"4", "entry", "4", "delta four", "", "", "", "", ""}}));
    EXPECT_EQ(matches("alpha"), (Rows{{"entry", "1"}}));
    EXPECT_EQ(matches("delta"), (Rows{{"entry", "4"}}));

    // From now on the upkeep finds every row at its own row id: storing again never doubles a row.
    ASSERT_TRUE(apply_ai_result(db(), 3, "gamma clean", "G", "其他", "[]").ok());
    ASSERT_TRUE(upsert_summary(db(), "2025-03-08", "summary again", "/s.md").ok());
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries_fts"), "5");
    EXPECT_EQ(matches("summary"), (Rows{{"summary", "2025-03-08"}}));

    // Marked once: a later misplaced row is not looked for at every start.
    exec(db(), "INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, category, tags, "
               "summary_text) VALUES (99, 'entry', '7', 'stray', '', '', '', '', '')");
    restart();
    EXPECT_EQ(matches("stray"), (Rows{{"entry", "7"}}));
}

TEST(FtsRekey, AFileWhoseRowsAreInPlaceIsOnlyMarkedAndMissingRowsAreWritten) {
    struct Case {
        const char* name;
        const char* damage;
        const char* expected_rows;
    };
    const Case cases[] = {
        {"in place", "", "2"},
        {"an entry without its row", "DELETE FROM entries_fts WHERE rowid = 2", "2"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        FakeClock clock{at(2025, 3, 9, 10, 0, 0)};
        const std::string path = (dir.path() / "korvane.db").string();
        Rows objects_before;
        {
            auto opened = Connection::open(path, clock);
            ASSERT_TRUE(opened.ok());
            ASSERT_TRUE(init_db(*opened).ok());
            ASSERT_TRUE(insert_entry(*opened, "first entry", "clipboard", false).ok());
            ASSERT_TRUE(insert_entry(*opened, "second entry", "clipboard", false).ok());
            exec(*opened, std::string(c.damage) + ";PRAGMA user_version = 0");
            objects_before = query(*opened, "SELECT name FROM sqlite_master ORDER BY rowid");
        }
        auto reopened = Connection::open(path, clock);
        ASSERT_TRUE(reopened.ok());
        ASSERT_TRUE(init_db(*reopened).ok()) << c.name;
        EXPECT_EQ(query_value(*reopened, "PRAGMA user_version"), "1") << c.name;
        EXPECT_EQ(query_value(*reopened, "SELECT count(*) FROM entries_fts WHERE rowid IN (1, 2)"), c.expected_rows)
            << c.name;
        if (std::string_view(c.damage).empty()) {
            // Not written afresh: the table kept its place in the schema.
            EXPECT_EQ(query(*reopened, "SELECT name FROM sqlite_master ORDER BY rowid"), objects_before);
        }
    }
}

}  // namespace
}  // namespace korvane::db::testing
