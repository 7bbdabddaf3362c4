/*
 * Checks summary titles, their search hits and how the store keeps summaries. Each store test runs
 * on a fresh database from StoreTest, whose clock sets created_at. summary_title gives the weekly
 * title only to a key of four ASCII digits, a dash, an uppercase W and two ASCII digits; every
 * other key gets the daily title. Storing a date key again must replace both its summaries row and
 * its entries_fts row.
 */
#include "db/summary_store.hpp"
#include "db_test_support.hpp"

namespace korvane::db::testing {
namespace {

// Each key after the first two differs from the weekly form by one thing, and each of them gets
// the daily title: a missing digit, a lowercase w, a full-width digit, a letter among the digits,
// an extra digit or an underscore.
TEST(SummaryTitle, OnlyEightByteDigitKeysWithDashWAreWeekly) {
    struct Case {
        std::string key;
        std::string title;
    };
    const Case cases[] = {
        {"2025-W07", "每周汇总 2025-W07"},    {"2025-02-14", "每日汇总 2025-02-14"},
        {"2025-W7", "每日汇总 2025-W7"},      {"2025-w07", "每日汇总 2025-w07"},
        {"2025-W0７", "每日汇总 2025-W0７"},  // a full-width digit
        {"20a5-W07", "每日汇总 20a5-W07"},    {"2025-W071", "每日汇总 2025-W071"},
        {"2025_W07", "每日汇总 2025_W07"},
    };
    for (const Case& c : cases) EXPECT_EQ(summary_title(c.key), c.title) << c.key;
}

TEST(SummaryToSearchHit, UsesTheKeyForTitleAndTime) {
    const Summary weekly{"2025-W07", "# 本周", "/docs/2025-W07.md", "done", "2025-02-17 09:00:00"};
    // The hit's title and its time, "2025-W07 00:00:00", both come from the key rather than from
    // created_at, and the markdown path is not carried into the hit.
    EXPECT_EQ(summary_to_search_hit(weekly),
              (SearchHit{"summary", "2025-W07", "每周汇总 2025-W07", "# 本周", "", "", "summary",
                         "2025-W07 00:00:00", 0.0}));
}

using SummaryStoreTest = StoreTest;

TEST_F(SummaryStoreTest, StoringAKeyAgainReplacesRowAndIndexRow) {
    clock.set(at(2025, 2, 15, 0, 1, 0));
    ASSERT_TRUE(upsert_summary(db(), "2025-02-14", "第一版", "/a/2025-02-14.md").ok());
    ASSERT_TRUE(upsert_summary(db(), "2025-W07", "weekly", "/a/2025-W07.md").ok());
    // The second upsert's created_at, "2025-02-16 08:00:00", is read back at the find, so
    // replacing a row also renews its time.
    clock.set(at(2025, 2, 16, 8, 0, 0));
    ASSERT_TRUE(upsert_summary(db(), "2025-02-14", "第二版", "/b/2025-02-14.md").ok());

    auto found = find_summary_by_date(db(), "2025-02-14");
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, (Summary{"2025-02-14", "第二版", "/b/2025-02-14.md", "done", "2025-02-16 08:00:00"}));
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM summaries"), "2");
    // Each summary has one index row keyed by its date, and only summary_text is filled; the other
    // columns hold empty texts, not NULLs.
    EXPECT_EQ(query(db(), "SELECT doc_id, raw_content, clean_content, title, category, tags, summary_text "
                          "FROM entries_fts WHERE doc_type = 'summary' ORDER BY doc_id"),
              (Rows{{"2025-02-14", "", "", "", "", "", "第二版"}, {"2025-W07", "", "", "", "", "", "weekly"}}));

    // An absent key is a successful result holding an empty optional, not an error.
    auto missing = find_summary_by_date(db(), "2025-02-13");
    ASSERT_TRUE(missing.ok()) << missing.error();
    EXPECT_FALSE(missing->has_value());
}

TEST_F(SummaryStoreTest, EveryColumnIsARequiredText) {
    // A raw insert plants a NULL markdown_path that upsert_summary would never write; the error
    // counts columns from zero, so markdown_path is column 2.
    exec(db(), "INSERT INTO summaries (date, content, markdown_path, created_at) VALUES "
               "('2025-01-01', 'a', NULL, 'c'), ('2025-01-02', 'b', 'p', 'c')");
    EXPECT_EQ(find_summary_by_date(db(), "2025-01-01").error(), "column 2 (markdown_path): expected text, found null");

    // A listing over the shared row reader stops at the bad row.
    auto all = Statement::prepare(db(), "SELECT date, content, markdown_path, status, created_at FROM summaries "
                                        "ORDER BY date DESC");
    ASSERT_TRUE(all.ok());
    // DESC puts the good 2025-01-02 row first, so the first read succeeds and the second reaches
    // the NULL and fails.
    auto first = next_summary_row(*all);
    ASSERT_TRUE(first.ok() && first->has_value());
    EXPECT_EQ((*first)->date, "2025-01-02");
    EXPECT_FALSE(next_summary_row(*all).ok());
}

}  // namespace
}  // namespace korvane::db::testing
