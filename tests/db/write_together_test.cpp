// A row write and its full-text row are stored together or not at all: a failing statement between
// them, another program taking the lock at that moment, a full disk, and the transaction type itself.

#include <functional>

#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/summary_store.hpp"
#include "db/transaction.hpp"
#include "db_test_support.hpp"
#include "support/sqlite_faults.hpp"

namespace korvane::db::testing {
namespace {

using korvane::testing::refuse_index_inserts;
using korvane::testing::WriteTrap;

class WriteTogetherTest : public StoreTest {
protected:
    // Everything stored, for comparing before and after.
    Rows snapshot() {
        Rows rows = query(db(), "SELECT * FROM entries");
        for (Rows more : {query(db(), "SELECT * FROM summaries"), query(db(), "SELECT rowid, * FROM entries_fts")}) {
            rows.push_back({"--"});
            rows.insert(rows.end(), more.begin(), more.end());
        }
        return rows;
    }

    std::int64_t stored_entry(std::string_view text) {
        auto id = insert_entry(db(), text, "clipboard", false);
        EXPECT_TRUE(id.ok() && id->has_value());
        return id.ok() && id->has_value() ? **id : 0;
    }

    template <class T>
    static Status status_of(const Result<T>& result) {
        return result.ok() ? success() : Status(fail(result.error()));
    }
};

TEST_F(WriteTogetherTest, AWriteWhoseFullTextRowFailsLeavesNothingAndCanBeRepeated) {
    const std::int64_t id = stored_entry("已有条目 existing entry");
    ASSERT_TRUE(upsert_summary(db(), "2025-03-08", "旧的总结 old summary", "/old.md").ok());
    struct Case {
        const char* name;
        std::function<Status()> write;
    };
    const Case cases[] = {
        {"a new entry", [&] { return status_of(insert_entry(db(), "新条目 new entry", "manual", false)); }},
        {"a clean-up result", [&] { return apply_ai_result(db(), id, "干净 clean", "标题", "代码", "[\"t\"]"); }},
        {"a new summary", [&] { return upsert_summary(db(), "2025-03-09", "总结 summary", "/s.md"); }},
        {"a summary stored again", [&] { return upsert_summary(db(), "2025-03-08", "新的 new", "/new.md"); }},
        {"a full-text row alone", [&] { return upsert_fts_row(db(), "entry", std::to_string(id), {"x"}); }},
    };
    for (const Case& c : cases) {
        const Rows before = snapshot();
        {
            const WriteTrap trap = refuse_index_inserts(db().handle());
            const Status written = c.write();
            ASSERT_FALSE(written.ok()) << c.name;
            EXPECT_EQ(written.error(), "not authorized") << c.name;
            EXPECT_EQ(trap.sprung(), 1) << c.name;
        }
        EXPECT_EQ(snapshot(), before) << c.name;
        // Nothing of the failed write is in the way: a new text is not taken for a duplicate.
        const Status again = c.write();
        EXPECT_TRUE(again.ok()) << c.name << ": " << again.error();
    }
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries_fts"), "4");
    EXPECT_EQ(query_value(db(), "SELECT processed FROM entries WHERE id = " + std::to_string(id)), "1");
}

TEST_F(WriteTogetherTest, ALockTakenByAnotherProgramCannotSplitAnEntryFromItsIndexRow) {
    auto other = Connection::open((dir.path() / "korvane.db").string(), clock);
    ASSERT_TRUE(other.ok()) << other.error();
    exec(*other, "PRAGMA busy_timeout = 0");
    exec(db(), "PRAGMA busy_timeout = 200");
    bool other_has_lock = false;
    {
        // Between the entry and its index row, the other program tries to take the write lock.
        const WriteTrap trap(db().handle(), "entries_fts", SQLITE_INSERT, [&] {
            if (!other_has_lock) other_has_lock = execute_batch(*other, "BEGIN IMMEDIATE").ok();
            return false;
        });
        auto id = insert_entry(db(), "写入中被抢锁 locked", "clipboard", false);
        // What the caller is told is what happened.
        ASSERT_TRUE(id.ok()) << id.error();
        EXPECT_TRUE(id->has_value());
        EXPECT_EQ(trap.sprung(), 1);
    }
    EXPECT_FALSE(other_has_lock);
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries"), "1");
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH '\"locked\"'"), "1");

    // The other way round: while the other program holds the lock, nothing is written and the
    // failure is told.
    exec(*other, "BEGIN IMMEDIATE");
    auto refused = insert_entry(db(), "second", "clipboard", false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "database is locked");
    exec(*other, "ROLLBACK");
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries"), "1");
    EXPECT_TRUE(insert_entry(db(), "second", "clipboard", false).ok());
}

TEST_F(WriteTogetherTest, AFullDiskRefusesTheWholeEntry) {
    // Room for the entry's own row but not for its full-text row as well.
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) text += "word" + std::to_string(i) + " 数据" + std::to_string(i * 7) + " ";
    const std::int64_t pages = std::stoll(query_value(db(), "PRAGMA page_count"));
    const std::int64_t page_size = std::stoll(query_value(db(), "PRAGMA page_size"));
    exec(db(), "PRAGMA max_page_count = " + std::to_string(pages + std::int64_t(text.size()) / page_size + 8));

    const Rows before = snapshot();
    auto full = insert_entry(db(), text, "clipboard", false);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "database or disk is full");
    EXPECT_EQ(snapshot(), before);

    exec(db(), "PRAGMA max_page_count = 1000000");
    auto stored = insert_entry(db(), text, "clipboard", false);
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_TRUE(stored->has_value());
}

TEST_F(WriteTogetherTest, TransactionsNestAsSavepointsAndRollBackWhenLeftUncommitted) {
    exec(db(), "CREATE TABLE t (x TEXT)");
    const auto values = [&] { return query(db(), "SELECT group_concat(x, ',') FROM (SELECT x FROM t ORDER BY x)"); };
    {
        auto outer = Transaction::begin(db());
        ASSERT_TRUE(outer.ok()) << outer.error();
        exec(db(), "INSERT INTO t VALUES ('a')");
        {
            auto inner = Transaction::begin(db());
            ASSERT_TRUE(inner.ok()) << inner.error();
            exec(db(), "INSERT INTO t VALUES ('b')");
        }  // the inner one alone is undone
        {
            auto inner = Transaction::begin(db());
            ASSERT_TRUE(inner.ok());
            exec(db(), "INSERT INTO t VALUES ('c')");
            ASSERT_TRUE(inner->commit().ok());
        }
        EXPECT_EQ(values(), (Rows{{"a,c"}}));
        ASSERT_TRUE(outer->commit().ok());
    }
    {
        auto dropped = Transaction::begin(db());
        ASSERT_TRUE(dropped.ok());
        exec(db(), "INSERT INTO t VALUES ('d')");
    }
    EXPECT_EQ(values(), (Rows{{"a,c"}}));
    EXPECT_EQ(sqlite3_get_autocommit(db().handle()), 1);

    // A commit that fails ends the transaction too, undoing its writes.
    exec(db(), "CREATE TABLE parent (id INTEGER PRIMARY KEY); "
               "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED); "
               "PRAGMA foreign_keys = ON");
    auto failing = Transaction::begin(db());
    ASSERT_TRUE(failing.ok());
    exec(db(), "INSERT INTO t VALUES ('e'); INSERT INTO child VALUES (7)");
    const Status committed = failing->commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error(), "FOREIGN KEY constraint failed");
    EXPECT_EQ(sqlite3_get_autocommit(db().handle()), 1);
    EXPECT_EQ(values(), (Rows{{"a,c"}}));
}

}  // namespace
}  // namespace korvane::db::testing
