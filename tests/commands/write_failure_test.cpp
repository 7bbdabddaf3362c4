// A command whose write fails part-way tells the page so and leaves nothing of it behind: a failing
// statement between the row and its full-text row, or another program taking the lock at that moment.

#include "commands/command_fixture.hpp"
#include "lib/data_folder.hpp"
#include "support/sqlite_faults.hpp"

namespace korvane::testing {
namespace {

class WriteFailureTest : public CommandTest {
protected:
    sqlite3* connection() {
        auto held = state->db->lock();
        return held.ok() ? (*held)->handle() : nullptr;
    }
    std::int64_t note(const std::string& text) { return ok("add_entry", {{"content", text}})["id"].get<std::int64_t>(); }
};

TEST_F(WriteFailureTest, ANoteWhoseIndexRowFailsIsNotStoredAndCanBeAddedAgain) {
    {
        const WriteTrap trap = refuse_index_inserts(connection());
        EXPECT_EQ(error("add_entry", {{"content", "hello world"}}), "not authorized");
    }
    EXPECT_EQ(query_text("SELECT COUNT(*) FROM entries"), "0");
    const std::int64_t id = note("hello world");
    EXPECT_EQ(query_int("SELECT rowid FROM entries_fts WHERE entries_fts MATCH '\"hello world\"'"), id);
}

TEST_F(WriteFailureTest, ACorrectionWhoseIndexRowFailsChangesNothing) {
    const std::int64_t id = note("some raw text");
    {
        const WriteTrap trap = refuse_index_inserts(connection());
        EXPECT_EQ(error("update_entry", {{"id", id}, {"title", "新标题"}, {"category", "代码"}, {"tags", "a"}}),
                  "not authorized");
    }
    EXPECT_EQ(query_text("SELECT title IS NULL AND category IS NULL AND tags IS NULL FROM entries"), "1");
    EXPECT_EQ(query_text("SELECT raw_content || '|' || title FROM entries_fts"), "some raw text|");
    ok("update_entry", {{"id", id}, {"title", "新标题"}, {"category", "代码"}, {"tags", "a"}});
    EXPECT_EQ(query_text("SELECT title FROM entries_fts"), "新标题");
}

TEST_F(WriteFailureTest, AnotherProgramCannotTakeTheLockBetweenANoteAndItsIndexRow) {
    auto other = db::Connection::open((*app_data_folder(folders) / "korvane.db").string());
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(db::execute_batch(*other, "PRAGMA busy_timeout = 0").ok());
    execute("PRAGMA busy_timeout = 200");
    bool other_has_lock = false;
    {
        const WriteTrap trap(connection(), "entries_fts", SQLITE_INSERT, [&] {
            if (!other_has_lock) other_has_lock = db::execute_batch(*other, "BEGIN IMMEDIATE").ok();
            return false;
        });
        // Told it is stored, and it is, with its index row; a retry is then rightly a duplicate.
        note("locked out");
    }
    EXPECT_FALSE(other_has_lock);
    EXPECT_EQ(query_text("SELECT COUNT(*) FROM entries_fts WHERE entries_fts MATCH '\"locked out\"'"), "1");
    EXPECT_EQ(error("add_entry", {{"content", "locked out"}}), "重复内容，今天已记录过");

    // While the other program holds the lock, the page is told and nothing is stored.
    ASSERT_TRUE(db::execute_batch(*other, "BEGIN IMMEDIATE").ok());
    EXPECT_EQ(error("add_entry", {{"content", "second"}}), "database is locked");
    ASSERT_TRUE(db::execute_batch(*other, "ROLLBACK").ok());
    note("second");
}

}  // namespace
}  // namespace korvane::testing
