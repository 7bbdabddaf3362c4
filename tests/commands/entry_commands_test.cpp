// Typing notes, reading and correcting entries, paging, counting and the browsing tree.

#include "commands/command_fixture.hpp"
#include "commands/entry_commands.hpp"
#include "db/summary_store.hpp"

namespace korvane::testing {
namespace {

class EntryCommandsTest : public CommandTest {
protected:
    // Adds a note through the command and returns the new row's id.
    std::int64_t note(const std::string& text) { return ok("add_entry", {{"content", text}})["id"].get<std::int64_t>(); }
};

TEST_F(EntryCommandsTest, AddEntryStoresTheTrimmedNoteAsManual) {
    // Leading ASCII space, the ideographic space U+3000 and the trailing newline are all trimmed.
    // createdAt comes from the faked clock's time.
    const Json entry = ok("add_entry", {{"content", " \u3000hello\n"}});
    EXPECT_EQ(entry["rawContent"], "hello");
    EXPECT_EQ(entry["source"], "manual");
    EXPECT_EQ(entry["processed"], false);
    EXPECT_EQ(entry["createdAt"], "2025-03-10 09:00:00");
    // get_entry returns exactly the object that add_entry answered.
    EXPECT_EQ(ok("get_entry", {{"id", entry["id"]}}), entry);
}

TEST_F(EntryCommandsTest, AddEntryRefusesBlankAndDuplicateNotes) {
    // Text that is blank after trimming is refused, and no row is written.
    EXPECT_EQ(error("add_entry", {{"content", " \t\u3000"}}), "内容为空");
    EXPECT_EQ(query_text("SELECT COUNT(*) FROM entries"), "0");

    note("hello");
    // "hello " trims to "hello", so it duplicates today's note.
    EXPECT_EQ(error("add_entry", {{"content", "hello "}}), "重复内容，今天已记录过");
    clock.set(at(2025, 3, 11, 9, 0, 0));
    // Under the default scope, duplicates are only checked against the same day's notes.
    note("hello");  // per day: a new day takes it again

    change_settings([](Settings& s) { s.dedup_scope = "all"; });
    note("forever");
    clock.set(at(2026, 1, 1, 9, 0, 0));
    // With scope "all", a note from the year before still counts as a duplicate.
    EXPECT_EQ(error("add_entry", {{"content", "forever"}}), "重复内容，已存在");
    // Only exactly "all" means for ever.
    change_settings([](Settings& s) { s.dedup_scope = "All"; });
    // The scope match is case-sensitive: "All" falls back to per-day, and the clock is now on a
    // different day.
    note("forever");
}

TEST_F(EntryCommandsTest, GetEntryOfMissingIdFails) { EXPECT_EQ(error("get_entry", {{"id", 42}}), "条目不存在"); }

TEST_F(EntryCommandsTest, TagsTextBecomesCompactJsonArray) {
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"a, b,,c ,", R"(["a","b","c"])"}, {"", "[]"}, {"x，y", R"(["x，y"])"},
        {" 标签 , 标签", R"(["标签","标签"])"}, {"\"q\"", R"(["\"q\""])"},
    };
    // Splitting is on the ASCII comma only, so the full-width comma stays inside one tag. Empty
    // pieces are dropped, duplicates are kept, and quotes are escaped in the compact output.
    for (const Case& c : cases) EXPECT_EQ(commands::tags_json_from_text(c.text), c.json) << c.text;
}

TEST_F(EntryCommandsTest, UpdateEntrySetsFieldsAndReindexes) {
    const auto id = note("some raw text");
    // A whitespace-only title is stored as empty text; updating answers null.
    EXPECT_TRUE(ok("update_entry", {{"id", id}, {"title", "  "}, {"category", ""}, {"tags", "a, b"}}).is_null());
    const Json blank = ok("get_entry", {{"id", id}});
    EXPECT_EQ(blank["title"], "");  // empty text, not null
    EXPECT_EQ(blank["category"], "");
    EXPECT_EQ(blank["tags"], R"(["a","b"])");

    ok("update_entry", {{"id", id}, {"title", " Zebra notes "}, {"category", "代码"}, {"tags", ""}});
    // The new title is found case-folded ("zebra" matches "Zebra"), and it is stored trimmed.
    const Json hits = ok("search", {{"query", "zebra"}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["title"], "Zebra notes");
    // Updating the fields leaves processed at 0.
    EXPECT_EQ(query_text("SELECT processed FROM entries WHERE id = " + std::to_string(id)), "0");
}

TEST_F(EntryCommandsTest, UpdateEntryRefusesUnknownCategoryAndMissingId) {
    const auto id = note("x y z");
    // The category is not trimmed before it is checked: " 代码" is unknown although "代码" is
    // accepted.
    EXPECT_EQ(error("update_entry", {{"id", id}, {"title", "t"}, {"category", " 代码"}, {"tags", ""}}), "未知分类： 代码");
    EXPECT_EQ(error("update_entry", {{"id", id}, {"title", "t"}, {"category", "Code"}, {"tags", ""}}), "未知分类：Code");
    // A missing id with a valid category fails with the row lookup's text, and no full-text row is
    // left behind for it.
    EXPECT_EQ(error("update_entry", {{"id", 999}, {"title", "t"}, {"category", "其他"}, {"tags", ""}}),
              "Query returned no rows");
    EXPECT_EQ(query_text("SELECT COUNT(*) FROM entries_fts WHERE doc_id = '999'"), "0");
}

TEST_F(EntryCommandsTest, ListEntriesFilteredPagesNewestFirstWithTotal) {
    // 25 notes, one minute apart. Notes 0, 5, 10, 15 and 20 contain "50% off"; the other 20
    // contain "500 off".
    for (int i = 0; i < 25; ++i) {
        clock.set(at(2025, 3, 10, 9, i, 0));
        note("note " + std::to_string(i) + (i % 5 == 0 ? " 50% off" : " 500 off"));
    }
    // With no arguments, the page holds 20 entries, newest first, while total still counts all 25.
    const Json first = ok("list_entries_filtered");
    EXPECT_EQ(first["total"], 25);
    ASSERT_EQ(first["entries"].size(), 20u);
    EXPECT_EQ(first["entries"][0]["rawContent"], "note 24 500 off");

    const Json empty = ok("list_entries_filtered", {{"limit", 0}});
    EXPECT_EQ(empty["total"], 25);
    EXPECT_TRUE(empty["entries"].empty());

    // The query is trimmed and % is matched literally, so the 5 "50%" notes match. Newest first
    // these are 20, 15, 10 and so on; offset 1 skips note 20, so the page starts at note 15.
    const Json page = ok("list_entries_filtered", {{"limit", 2}, {"offset", 1}, {"query", " 50% "}});
    EXPECT_EQ(page["total"], 5);
    ASSERT_EQ(page["entries"].size(), 2u);
    EXPECT_EQ(page["entries"][0]["rawContent"], "note 15 50% off");

    // A whitespace-only query does not filter.
    EXPECT_EQ(ok("list_entries_filtered", {{"query", "  "}})["total"], 25);
    EXPECT_EQ(ok("list_entries_filtered", {{"source", "clipboard"}})["total"], 0);

    // Limits and offsets past what SQLite binds mean "no limit" and "past the end".
    for (const std::uint64_t huge : {std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        EXPECT_EQ(ok("list_entries_filtered", {{"limit", huge}})["entries"].size(), 25u) << huge;
        const Json past = ok("list_entries_filtered", {{"offset", huge}, {"query", "off"}});
        EXPECT_TRUE(past["entries"].empty()) << huge;
        EXPECT_EQ(past["total"], 25) << huge;
    }
    // The full-text narrowing keeps every row the substring match takes, case folded as before.
    EXPECT_EQ(ok("list_entries_filtered", {{"query", "NOTE 1"}})["total"], 11);
    EXPECT_EQ(ok("list_entries_filtered", {{"query", "500 OFF"}})["total"], 20);
    EXPECT_EQ(ok("list_entries_filtered", {{"query", "te 2"}, {"source", "manual"}})["total"], 6);
}

TEST_F(EntryCommandsTest, EmptyCategoryFilterIsNotTheAbsentCategory) {
    const auto a = note("a a a");
    note("b b b");
    ok("update_entry", {{"id", a}, {"title", ""}, {"category", ""}, {"tags", ""}});
    // Only the entry whose category was set to empty text matches the "" filter, yet the tree
    // stats group both notes under the key "".
    EXPECT_EQ(ok("list_entries_filtered", {{"category", ""}})["total"], 1);
    const Json stats = ok("get_tree_stats");
    EXPECT_EQ(stats["totalEntries"], 2);
    EXPECT_EQ(stats["byCategory"], Json::parse(R"([{"key":"","count":2}])"));
    EXPECT_EQ(stats["bySource"], Json::parse(R"([{"key":"manual","count":2}])"));
}

TEST_F(EntryCommandsTest, TreeStatsListsAtMostSixtySummaryKeysAsText) {
    {
        // Writes the summaries straight through the shared connection, with no command involved.
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        // This adds 84 daily keys plus one weekly key, 85 in all.
        for (int day = 1; day <= 28; ++day) {
            for (int month = 10; month <= 12; ++month) {
                const std::string key = "2025-" + std::to_string(month) + "-" + (day < 10 ? "0" : "") + std::to_string(day);
                ASSERT_TRUE(db::upsert_summary(**held, key, "s", "").ok());
            }
        }
        ASSERT_TRUE(db::upsert_summary(**held, "2025-W09", "w", "").ok());
    }
    const Json dates = ok("get_tree_stats")["summaryDates"];
    // The keys are sorted descending as text and cut to 60. Because "W" sorts after the digits,
    // "2025-W09" comes before "2025-12-28".
    ASSERT_EQ(dates.size(), 60u);
    EXPECT_EQ(dates[0], "2025-W09");
    EXPECT_EQ(dates[1], "2025-12-28");
}

TEST_F(EntryCommandsTest, CountTodayCountsFromLocalMidnight) {
    EXPECT_EQ(call("count_today_entries").text, "0");
    // One second before midnight is yesterday, so only the two notes from 00:00:00 on are counted.
    clock.set(at(2025, 3, 9, 23, 59, 59));
    note("yesterday");
    clock.set(at(2025, 3, 10, 0, 0, 0));
    note("midnight");
    note("later");
    EXPECT_EQ(call("count_today_entries").text, "2");
}

}  // namespace
}  // namespace korvane::testing
