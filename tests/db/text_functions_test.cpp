// contains_text against the LIKE match it stands in for, and the empty text through every store.

#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/reminder_store.hpp"
#include "db/summary_store.hpp"
#include "db/text_functions.hpp"
#include "db/text_helpers.hpp"
#include "db_test_support.hpp"

namespace korvane::db::testing {
namespace {

using TextFunctionsTest = StoreTest;

// ?1 is the text, ?2 the needle and ?3 the needle passed through escape_like, so LIKE matches it
// literally. Column 0 is contains_text(needle, text). Column 2 passes a NULL before the text, and
// it must still give the LIKE answer. Every text is tried against every needle.
TEST_F(TextFunctionsTest, ContainsTextMatchesExactlyWhatTheEscapedLikeMatches) {
    // LIKE, as the full-text index, reads a text up to its first U+0000.
    const std::string texts[] = {"Hello World", "hello", "HELLO", "数据库设计", "我爱苹果", "50% off", "a_b", "a\\b",
                                 "say \"hi\"", "", "ÄÖÜ äöü", "tab\there", "x", "Straße STRASSE", "ǅ dz",
                                 std::string("x\0hello", 7), std::string("Hello\0World", 11)};
    // SQLite's LIKE folds only ASCII case, so "HeLLo" is found in "HELLO" while "ä" is not found
    // in "ÄÖÜ äöü" and "ss" is not found in "Straße". The %, _ and backslash needles check that
    // the escaping keeps them literal, so "0%" is found only in "50% off".
    const char* needles[] = {"hello", "HeLLo", "o w", "数据", "库设", "苹果", "%", "0%", "_", "a_", "\\", "a\\b",
                             "\"hi\"", "", "x", "ä", "Ä", "ÄÖ", "ss", "SS", "ß", "ǅ", "dz", "\t", "zz", "hello!"};
    for (const std::string& text : texts) {
        for (const char* needle : needles) {
            // The statement is prepared afresh for each pair, so no bindings carry over from the
            // previous pair.
            auto again = Statement::prepare(
                db(), "SELECT contains_text(?2, ?1), ?1 LIKE '%' || ?3 || '%' ESCAPE '\\', contains_text(?2, NULL, ?1)");
            ASSERT_TRUE(again->bind_all(std::string_view(text), std::string_view(needle),
                                        std::string_view(escape_like(needle)))
                            .ok());
            ASSERT_TRUE(*again->step());
            EXPECT_EQ(*again->column_int64(0), *again->column_int64(1)) << "[" << text << "] [" << needle << "]";
            EXPECT_EQ(*again->column_int64(2), *again->column_int64(1)) << "[" << text << "] [" << needle << "]";
        }
    }
    // A needle holding U+0000 is in no text.
    for (const std::string& needle : {std::string("\0", 1), std::string("x\0", 2), std::string("x\0hello", 7)}) {
        // texts[15] is "x\0hello". Even the needle equal to it byte for byte gives 0, because no
        // needle holding a zero byte is ever found.
        auto held = Statement::prepare(db(), "SELECT contains_text(?1, ?2)");
        ASSERT_TRUE(held->bind_all(std::string_view(needle), std::string_view(texts[15])).ok());
        ASSERT_TRUE(*held->step());
        EXPECT_EQ(*held->column_int64(0), 0) << needle.size();
    }
    // A NULL text gives 0, while a NULL needle gives NULL.
    EXPECT_EQ(query_value(db(), "SELECT contains_text('a', NULL) IS 0"), "1");
    EXPECT_EQ(query_value(db(), "SELECT contains_text(NULL, 'a') IS NULL"), "1");
}

// Every store must write a null-data empty view as an empty text and never as a NULL.
TEST_F(TextFunctionsTest, EmptyTextsStayEmptyTextsInEveryStore) {
    // An empty view whose data pointer is null, as a default-made string_view has.
    const std::string_view nothing;
    // Without this guard the test could pass while passing an ordinary empty string, and so never
    // reach the null-pointer case.
    ASSERT_EQ(nothing.data(), nullptr);

    auto entry = insert_entry(db(), nothing, "manual", false);
    ASSERT_TRUE(entry.ok()) << entry.error();
    ASSERT_TRUE(entry->has_value());
    ASSERT_TRUE(update_user_fields(db(), **entry, nothing, nothing, nothing).ok());
    ASSERT_TRUE(upsert_summary(db(), "2025-03-09", nothing, nothing).ok());
    // The designated initializers leave the other index columns at their defaults. The count below
    // then checks that none of them became NULL.
    ASSERT_TRUE(upsert_fts_row(db(), "note", "x", {.raw_content = nothing, .title = nothing}).ok());
    auto reminder = insert_reminder(
        db(), {.title = "t", .note = nothing, .kind = "daily", .time_of_day = "08:00", .next_fire_at = "2025-03-10 08:00:00"},
        "2025-03-09 10:00:00");
    ASSERT_TRUE(reminder.ok()) << reminder.error();

    EXPECT_EQ(query(db(), "SELECT raw_content, title, category, tags FROM entries"), (Rows{{"", "", "", ""}}));
    // typeof separates an empty text from a NULL, which the plain row values above might not show.
    EXPECT_EQ(query(db(), "SELECT typeof(title), typeof(category) FROM entries"), (Rows{{"text", "text"}}));
    EXPECT_EQ(query(db(), "SELECT content, markdown_path FROM summaries"), (Rows{{"", ""}}));
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries_fts WHERE raw_content IS NULL OR title IS NULL "
                                "OR summary_text IS NULL"),
              "0");
    EXPECT_EQ(query(db(), "SELECT note, typeof(note) FROM reminders"), (Rows{{"", "text"}}));
    auto found = find_entry_by_id(db(), **entry);
    ASSERT_TRUE(found.ok() && found->has_value());
    // The title comes back as an engaged optional holding "", not as nullopt.
    EXPECT_EQ((*found)->title, std::optional<std::string>(""));
}

// column_double turns the integer 3 into 3.0 but refuses text and NULL. The error names the column
// index and then the value, quoted for text and shown as NULL for a null.
TEST_F(TextFunctionsTest, RealColumnsReadIntegersToo) {
    auto statement = Statement::prepare(db(), "SELECT 1.5, 3, 'x', NULL");
    ASSERT_TRUE(statement.ok());
    ASSERT_TRUE(*statement->step());
    EXPECT_EQ(*statement->column_double(0), 1.5);
    EXPECT_EQ(*statement->column_double(1), 3.0);
    EXPECT_EQ(statement->column_double(2).error(), "column 2 ('x'): expected real, found text");
    EXPECT_EQ(statement->column_double(3).error(), "column 3 (NULL): expected real, found null");
}

}  // namespace
}  // namespace korvane::db::testing
