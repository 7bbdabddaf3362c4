/*
 * Tests the entry store against a freshly initialised file database. It covers inserting with
 * duplicates refused per day or for ever, reading an entry back by id, turning entries into search
 * hits, listing by day, range and pending state, failing a listing on an unreadable row, and
 * applying AI results with reindexing. The fake clock decides created_at and the per-day hash, so
 * tests set it before each insert. Rows come either from insert_entry or from put, which writes
 * SQL directly so listings can be checked on exact time stamps and processed flags.
 */
#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/text_helpers.hpp"
#include "db_test_support.hpp"

namespace korvane::db::testing {
namespace {

class EntryStoreTest : public StoreTest {
protected:
    // insert_entry yields a result holding an optional id. This returns the id when a row was
    // stored and nullopt when the text was refused as a duplicate. A failed result also records a
    // test failure and yields nullopt.
    std::optional<std::int64_t> insert(std::string_view text, bool per_day, std::string_view source = "clipboard") {
        auto id = insert_entry(db(), text, source, per_day);
        EXPECT_TRUE(id.ok()) << id.error();
        return id.ok() ? *id : std::nullopt;
    }

    // Stores a row directly, for the listings (created_at as given, processed as given).
    void put(std::string_view raw, std::string_view created_at, int processed = 0) {
        // Values are spliced into the SQL unescaped, so raw and created_at must not contain a
        // single quote. The hash here covers raw alone, unlike a per-day insert, whose hash covers
        // "date|text".
        exec(db(), "INSERT INTO entries (raw_content, content_hash, processed, created_at) VALUES ('" +
                       std::string(raw) + "', '" + content_hash(raw) + "', " + std::to_string(processed) + ", '" +
                       std::string(created_at) + "')");
    }

    std::string count_entries() { return query_value(db(), "SELECT count(*) FROM entries"); }
};

// All cases share one database, so each case uses its own letters to stay independent. The stored
// flags add up to 1+2+2+2+2+2 = 11 rows.
TEST_F(EntryStoreTest, DuplicatesAreRefusedPerDayOrForEver) {
    struct Step {
        LocalDateTime now;
        std::string text;
        bool per_day;
        bool stored;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const LocalDateTime day1 = at(2025, 3, 9, 23, 59, 59);
    const LocalDateTime day2 = at(2025, 3, 10, 0, 0, 0);
    // In "same day twice" the second insert is at midnight of the same day, earlier than the
    // first, so the calendar day decides, not clock order. Per-day and for-ever hashes differ, so
    // the same text can be stored once under each.
    const Case cases[] = {
        {"same day twice", {{day1, "a", true, true}, {at(2025, 3, 9, 0, 0, 0), "a", true, false}}},
        {"next day", {{day1, "b", true, true}, {day2, "b", true, true}, {day2, "b", true, false}}},
        {"per day, then for ever twice", {{day1, "c", true, true}, {day1, "c", false, true}, {day2, "c", false, false}}},
        {"for ever, then per day", {{day1, "d", false, true}, {day2, "d", false, false}, {day2, "d", true, true}}},
        {"leading space is another text", {{day1, "x", false, true}, {day1, " x", false, true}}},
        // After an ignored insert the last inserted row id still names the previous row; it must not
        // be taken for a new id.
        {"duplicate after another insert", {{day1, "e", false, true}, {day1, "f", false, true}, {day1, "e", false, false}}},
    };
    for (const Case& c : cases) {
        for (const Step& step : c.steps) {
            // The clock must move before the insert, because created_at and the per-day hash are
            // taken at insert time.
            clock.set(step.now);
            const auto id = insert(step.text, step.per_day);
            EXPECT_EQ(id.has_value(), step.stored) << c.name << ": " << step.text;
        }
    }
    EXPECT_EQ(count_entries(), "11");
    // Every stored entry gets exactly one full-text row, and a refused duplicate adds none.
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries_fts"), "11");
}

TEST_F(EntryStoreTest, NewEntryIsStoredAsGivenAndIndexedWithEmptyTexts) {
    // The extra 999999 microseconds show that created_at drops fractions rather than rounding:
    // 07:05:03.999999 is stored as 07:05:03.
    clock.set(at(2025, 3, 9, 7, 5, 3) + std::chrono::microseconds(999'999));
    // The surrounding spaces are kept both in the stored text and in the per-day hash.
    const auto id = insert("  原文 text  ", true, "manual");
    ASSERT_TRUE(id);
    auto entry = find_entry_by_id(db(), *id);
    ASSERT_TRUE(entry.ok()) << entry.error();
    ASSERT_TRUE(entry->has_value());
    Entry expected;
    expected.id = *id;
    expected.raw_content = "  原文 text  ";
    expected.source = "manual";
    expected.created_at = "2025-03-09 07:05:03";
    EXPECT_EQ(**entry, expected);
    EXPECT_EQ(query_value(db(), "SELECT content_hash FROM entries"), content_hash("2025-03-09|  原文 text  "));
    // The typeof columns prove that fields not yet set are indexed as empty text, not NULL.
    EXPECT_EQ(query(db(), "SELECT doc_type, doc_id, raw_content, typeof(clean_content), clean_content, typeof(title), "
                          "title, typeof(category), category, typeof(tags), tags, typeof(summary_text), summary_text "
                          "FROM entries_fts"),
              (Rows{{"entry", std::to_string(*id), "  原文 text  ", "text", "", "text", "", "text", "", "text", "",
                     "text", ""}}));

    // An id never used still gives a successful lookup, only with an empty optional.
    auto missing = find_entry_by_id(db(), *id + 1);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
}

TEST(EntryToSearchHit, TitleFallsBackToTheShortenedRawTextAndContentToTheRawText) {
    // The check cuts one trailing character by its UTF-8 byte length, so raw40 holds the first 40
    // characters. A title taken from raw text over 40 characters becomes the first 40 plus an
    // ellipsis, and exactly 40 is kept whole.
    const std::string raw41 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十末";
    const std::string raw40 = raw41.substr(0, raw41.size() - std::string("末").size());
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> clean;
        std::string raw;
        std::string expected_title;
        std::string expected_content;
    };
    // A title of only spaces, an ideographic space or a tab counts as unset. An empty clean text
    // counts as unset, but " " counts as set. A set title such as " x " is kept untrimmed.
    const Case cases[] = {
        {std::nullopt, std::nullopt, raw41, raw40 + "…", raw41},
        {"   ", "", raw41, raw40 + "…", raw41},
        {"\u3000", " ", raw40, raw40, " "},
        {" x ", "clean", "raw", " x ", "clean"},
        {"\t", std::nullopt, "short", "short", "short"},
    };
    for (const Case& c : cases) {
        Entry entry;
        entry.id = 42;
        entry.raw_content = c.raw;
        entry.title = c.title;
        entry.clean_content = c.clean;
        entry.source = "clipboard";
        entry.created_at = "2025-03-09 10:00:00";
        const SearchHit hit = entry_to_search_hit(entry);
        EXPECT_EQ(hit.title, c.expected_title) << c.title.value_or("<none>");
        EXPECT_EQ(hit.content, c.expected_content) << c.clean.value_or("<none>");
    }
    Entry full;
    full.id = 7;
    full.raw_content = "r";
    full.category = "代码";
    full.tags = "[\"a\"]";
    full.source = "manual";
    full.created_at = "2025-03-09 10:00:00";
    // With no title or clean text, both title and content fall back to the raw text, and the score
    // starts at 0.0.
    EXPECT_EQ(entry_to_search_hit(full),
              (SearchHit{"entry", "7", "r", "r", "代码", "[\"a\"]", "manual", "2025-03-09 10:00:00", 0.0}));
    // Unset category and tags come out as empty strings.
    full.category.reset();
    full.tags.reset();
    const SearchHit bare = entry_to_search_hit(full);
    EXPECT_EQ(bare.category, "");
    EXPECT_EQ(bare.tags, "");
}

// Two overloads let each listing check compare only the raw texts, whether it holds full entries
// or pending ones.
std::vector<std::string> raws_of(const std::vector<Entry>& entries) {
    std::vector<std::string> raws;
    for (const Entry& e : entries) raws.push_back(e.raw_content);
    return raws;
}

std::vector<std::string> raws_of(const std::vector<PendingEntry>& entries) {
    std::vector<std::string> raws;
    for (const PendingEntry& e : entries) raws.push_back(e.raw_content);
    return raws;
}

// Rows are put out of time order, so the expected order must come from sorting by created_at. Both
// ends of the day and of the range are included. The day listing excludes "next day" at 00:00:00,
// and the range listing excludes "before range" at 23:59:59 the day before.
TEST_F(EntryStoreTest, DayAndRangeListingsIncludeBothEndsOldestFirst) {
    put("before range", "2025-03-02 23:59:59");
    put("range start", "2025-03-03 00:00:00");
    put("day end", "2025-03-09 23:59:59");
    put("day start", "2025-03-09 00:00:00", 1);
    put("next day", "2025-03-10 00:00:00");
    put("day middle", "2025-03-09 12:00:00");

    auto day = list_entries_of_day(db(), "2025-03-09");
    ASSERT_TRUE(day.ok()) << day.error();
    EXPECT_EQ(raws_of(*day), (std::vector<std::string>{"day start", "day middle", "day end"}));

    auto range = list_entries_in_range(db(), "2025-03-03", "2025-03-09");
    ASSERT_TRUE(range.ok()) << range.error();
    EXPECT_EQ(raws_of(*range), (std::vector<std::string>{"range start", "day start", "day middle", "day end"}));

    struct Case {
        const char* name;
        Result<std::vector<PendingEntry>> listed;
        std::vector<std::string> expected;
    };
    // Pending listings leave out "day start" because it was put with processed 1. A limit of 0
    // gives an empty list.
    const Case cases[] = {
        {"all", list_pending_entries(db(), 20),
         {"before range", "range start", "day middle", "day end", "next day"}},
        {"limited", list_pending_entries(db(), 2), {"before range", "range start"}},
        {"limit 0", list_pending_entries(db(), 0), {}},
        {"day", list_pending_entries_of_day(db(), "2025-03-09", 100), {"day middle", "day end"}},
        {"day limit 0", list_pending_entries_of_day(db(), "2025-03-09", 0), {}},
        {"range", list_pending_entries_in_range(db(), "2025-03-03", "2025-03-09", 200),
         {"range start", "day middle", "day end"}},
        {"range limited", list_pending_entries_in_range(db(), "2025-03-03", "2025-03-09", 1), {"range start"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.listed.ok()) << c.name << ": " << c.listed.error();
        EXPECT_EQ(raws_of(*c.listed), c.expected) << c.name;
    }
    auto pending = list_pending_entries(db(), 1);
    ASSERT_TRUE(pending.ok());
    // PendingEntry holds the id and the raw text. "before range" was put first, so it has id 1.
    EXPECT_EQ(*pending, (std::vector<PendingEntry>{{1, "before range"}}));
}

TEST_F(EntryStoreTest, ARowThatCannotBeReadFailsTheWholeListing) {
    put("fine", "2025-03-09 08:00:00");
    // Casting the blob to text stores bytes that fail the UTF-8 check. The rows before and after
    // it are valid.
    exec(db(), "INSERT INTO entries (raw_content, content_hash, created_at) "
               "VALUES (CAST(X'C328' AS TEXT), 'bad', '2025-03-09 09:00:00')");
    put("also fine", "2025-03-09 10:00:00");

    // The error names the column by index and name. One bad row fails the whole listing instead of
    // being skipped.
    const std::string expected = "column 1 (raw_content): text is not valid UTF-8";
    EXPECT_EQ(list_entries_of_day(db(), "2025-03-09").error(), expected);
    EXPECT_EQ(list_entries_in_range(db(), "2025-03-09", "2025-03-09").error(), expected);
    EXPECT_EQ(list_pending_entries(db(), 20).error(), expected);

    // The INTEGER column cannot convert '1x', so SQLite keeps it as text, and the row reader
    // rejects anything that is not stored as an integer.
    exec(db(), "UPDATE entries SET raw_content = 'ok', processed = '1x' WHERE content_hash = 'bad'");
    EXPECT_EQ(list_entries_of_day(db(), "2025-03-09").error(), "column 7 (processed): expected integer, found text");
}

TEST_F(EntryStoreTest, EntryRowReadsAnyNonZeroProcessedAsTrue) {
    // created_at 'c' is not a date, and the day listing is asked for the same literal text.
    // processed is 2 here, and any non-zero value reads as true.
    exec(db(), "INSERT INTO entries (raw_content, content_hash, processed, created_at) VALUES ('r', 'h', 2, 'c')");
    auto entries = list_entries_of_day(db(), "c");
    ASSERT_TRUE(entries.ok()) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_TRUE((*entries)[0].processed);
}

Rows fts_row_of(Connection& connection, std::int64_t id) {
    return query(connection, "SELECT raw_content, clean_content, title, category, tags, summary_text FROM entries_fts "
                             "WHERE doc_type = 'entry' AND doc_id = '" + std::to_string(id) + "'");
}

// Each apply runs at a different clock time, so processed_at shows which apply wrote it last.
TEST_F(EntryStoreTest, AiResultFillsWhatIsUnsetAndReindexes) {
    clock.set(at(2025, 3, 9, 8, 0, 0));
    const auto id = insert("原始文本", false);
    ASSERT_TRUE(id);

    clock.set(at(2025, 3, 9, 9, 0, 0));
    ASSERT_TRUE(apply_ai_result(db(), *id, "干净一", "标题一", "代码", "[\"一\"]").ok());
    clock.set(at(2025, 3, 9, 9, 30, 0));
    ASSERT_TRUE(apply_ai_result(db(), *id, "干净二", "标题二", "文章", "[\"二\"]").ok());

    auto entry = find_entry_by_id(db(), *id);
    ASSERT_TRUE(entry.ok() && entry->has_value());
    // The clean text and the time are overwritten; the fields filled the first time now count as set.
    EXPECT_EQ((*entry)->clean_content, "干净二");
    EXPECT_EQ((*entry)->title, "标题一");
    EXPECT_EQ((*entry)->category, "代码");
    EXPECT_EQ((*entry)->tags, "[\"一\"]");
    EXPECT_TRUE((*entry)->processed);
    EXPECT_EQ((*entry)->processed_at, "2025-03-09 09:30:00");
    // The summary column stays empty. The full-text row mirrors the merged fields, not the second
    // AI result.
    EXPECT_EQ(fts_row_of(db(), *id), (Rows{{"原始文本", "干净二", "标题一", "代码", "[\"一\"]", ""}}));
}

TEST_F(EntryStoreTest, AiResultKeepsWhatTheUserSet) {
    struct Case {
        const char* name;
        std::string set_sql;  // the user's edit, as an assignment list
        std::string title;
        std::string category;
        std::string tags;
    };
    // A title of an ideographic space and a space, an empty category and "[]" tags all count as
    // unset and take the AI values. The title-only case shows each field is judged on its own.
    // Each case's name is also its raw text, which appears again in the expected full-text row.
    const Case cases[] = {
        {"nothing set", "title = NULL", "AI", "其他", "[\"ai\"]"},
        {"user values", "title = ' mine ', category = '灵感', tags = '[\"u\"]'", " mine ", "灵感", "[\"u\"]"},
        {"blank and empty values", "title = '\u3000 ', category = '', tags = '[]'", "AI", "其他", "[\"ai\"]"},
        {"title only", "title = 'T'", "T", "其他", "[\"ai\"]"},
    };
    for (const Case& c : cases) {
        const auto id = insert(c.name, false);
        ASSERT_TRUE(id);
        exec(db(), "UPDATE entries SET " + c.set_sql + " WHERE id = " + std::to_string(*id));
        ASSERT_TRUE(apply_ai_result(db(), *id, "clean", "AI", "其他", "[\"ai\"]").ok());
        auto entry = find_entry_by_id(db(), *id);
        ASSERT_TRUE(entry.ok() && entry->has_value());
        EXPECT_EQ((*entry)->title, c.title) << c.name;
        EXPECT_EQ((*entry)->category, c.category) << c.name;
        EXPECT_EQ((*entry)->tags, c.tags) << c.name;
        EXPECT_EQ((*entry)->clean_content, "clean") << c.name;
        EXPECT_EQ(fts_row_of(db(), *id), (Rows{{c.name, "clean", c.title, c.category, c.tags, ""}})) << c.name;
    }
}

TEST_F(EntryStoreTest, AiResultForAMissingIdWritesNothing) {
    const auto id = insert("present", false);
    ASSERT_TRUE(id);
    // The rowid is part of the snapshot, so deleting and rewriting a full-text row with the same
    // values would still show up as a change.
    const Rows before = query(db(), "SELECT rowid, * FROM entries_fts");
    // Applying to an id with no entry reports success but changes neither table.
    EXPECT_TRUE(apply_ai_result(db(), *id + 1, "clean", "title", "其他", "[]").ok());
    EXPECT_EQ(query(db(), "SELECT rowid, * FROM entries_fts"), before);
    EXPECT_EQ(query_value(db(), "SELECT count(*) FROM entries WHERE processed = 1"), "0");
}

}  // namespace
}  // namespace korvane::db::testing
