// The search command: full-text hits first, substring hits to fill up, the listing for an empty
// query, and what each hit shows.

#include <sqlite3.h>

#include <algorithm>
#include <future>

#include "commands/command_fixture.hpp"
#include "commands/search_command.hpp"
#include "db/search_store.hpp"
#include "db/browse_store.hpp"
#include "db/summary_store.hpp"
#include "db/text_helpers.hpp"
#include "support/sqlite_faults.hpp"
#include "util/utf8.hpp"

namespace korvane::testing {
namespace {

using db::fts_match_text;
using db::fts_terms;

TEST(FtsTerms, WordsOfThreeCharactersOrMoreBecomeQuotedTerms) {
    struct Case {
        const char* query;
        std::vector<std::string> terms;
    };
    const Case cases[] = {
        {"hello ab x\"y\"", {"\"hello\"", "\"x\"\"y\"\"\""}},
        {"你好 abc", {"\"abc\""}},            // two Chinese characters are six bytes but two characters
        {"一二三\u3000abcd", {"\"一二三\"", "\"abcd\""}},  // the ideographic space separates words
        {"abc\t\n  abc xyz abc", {"\"abc\"", "\"xyz\""}},  // a repeated word gives one term
        {"Abc abc", {"\"Abc\"", "\"abc\""}},                 // only equal words are merged
        {"a\u00a0bc", {}},                   // a no-break space separates too
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(fts_terms(c.query), c.terms) << c.query;
}

TEST(FtsTerms, MatchTextIsLimitedToTheContentColumns) {
    EXPECT_EQ(fts_match_text({"\"try\"", "\"abc\""}),
              "{raw_content clean_content title category tags summary_text} : (\"try\" AND \"abc\")");
}

class SearchTest : public CommandTest {
protected:
    // Adds a note at the given minute of 2025-03-10 and gives its id.
    std::int64_t note(const std::string& text, int minute) {
        clock.set(at(2025, 3, 10, 8, minute, 0));
        return ok("add_entry", {{"content", text}})["id"].get<std::int64_t>();
    }
    void summary(const std::string& key, const std::string& content) {
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(db::upsert_summary(**held, key, content, "/tmp/" + key + ".md").ok());
    }
    std::vector<std::string> ids(const Json& hits) {
        std::vector<std::string> out;
        for (const Json& hit : hits) out.push_back(hit["docType"].get<std::string>() + ":" + hit["docId"].get<std::string>());
        return out;
    }
    Json search(const std::string& query, std::optional<int> limit = std::nullopt) {
        Json args{{"query", query}};
        if (limit) args["limit"] = *limit;
        return ok("search", args);
    }
};

TEST_F(SearchTest, DocumentKindsDoNotMatchQueryWords) {
    note("hello world", 1);
    const auto retry = note("please retry later", 2);
    summary("2025-03-09", "nothing relevant here");
    // "try", "ent", "sum" and "mary" are inside "entry" and "summary", which every index row holds.
    EXPECT_EQ(ids(search("try")), std::vector<std::string>{"entry:" + std::to_string(retry)});
    for (const char* word : {"ent", "sum", "mary", "ary"}) EXPECT_TRUE(search(word).empty()) << word;
}

TEST_F(SearchTest, FullTextHitsComeByRankThenSubstringEntriesThenSummaries) {
    const auto long_one = note("apple in a much longer sentence about many other things entirely unrelated", 1);
    const auto short_one = note("apple", 2);
    note("pear", 3);
    const std::vector<std::string> by_rank = ids(search("apple"));
    ASSERT_EQ(by_rank.size(), 2u);
    EXPECT_EQ(by_rank[0], "entry:" + std::to_string(short_one));
    EXPECT_EQ(by_rank[1], "entry:" + std::to_string(long_one));

    // Two-character words never reach the full-text index: the substring stage finds everything,
    // newest entries first, then summaries by key, largest first.
    const auto older = note("我爱苹果", 4);
    const auto newer = note("苹果很甜", 5);
    summary("2025-03-01", "今天买了苹果");
    summary("2025-W09", "本周苹果");
    EXPECT_EQ(ids(search("苹果")), (std::vector<std::string>{"entry:" + std::to_string(newer),
                                                           "entry:" + std::to_string(older), "summary:2025-W09",
                                                           "summary:2025-03-01"}));
}

TEST_F(SearchTest, SubstringStageFillsOnlyWhatTheFullTextStageLeftAndCountsBeforeSkipping) {
    std::vector<std::int64_t> entries;
    for (int i = 0; i < 6; ++i) entries.push_back(note("xyz number " + std::to_string(i), i));
    summary("2025-03-09", "xyz in a summary");
    // Only the substring stage can find the summary.
    execute("DELETE FROM entries_fts WHERE doc_type = 'summary'");

    // limit 8: 6 full-text hits leave 2, which the substring scan of the entries would fill with two
    // rows already listed, so the summary statement does not run.
    EXPECT_EQ(search("xyz", 8).size(), 6u);
    // limit 9: the entries would fill 3 with 6 candidates; still no room for the summary.
    EXPECT_EQ(search("xyz", 9).size(), 6u);
    // limit 13: the entries' 6 rows leave 1 for the summary statement.
    const std::vector<std::string> found = ids(search("xyz", 13));
    ASSERT_EQ(found.size(), 7u);
    EXPECT_EQ(found.back(), "summary:2025-03-09");
}

TEST_F(SearchTest, LikeWildcardsInTheQueryMatchThemselves) {
    const auto percent = note("50% off", 1);
    note("500 off", 2);
    const auto underscore = note("a_b", 3);
    note("axb", 4);
    EXPECT_EQ(ids(search("0%")), std::vector<std::string>{"entry:" + std::to_string(percent)});
    EXPECT_EQ(ids(search("a_")), std::vector<std::string>{"entry:" + std::to_string(underscore)});
}

TEST_F(SearchTest, NulCharacterIsTakenAlikeBySearchAndListing) {
    // A typed note can hold U+0000 (the clipboard cannot carry one). Like SQLite's LIKE and the
    // full-text index, both commands read a text up to its first U+0000, so no text holds a query
    // with one: neither parts the query's words at it.
    const auto cut = note(std::string("apple\0orchard", 13), 1);
    const auto both = note("apple orchard", 2);
    const auto apple = note("apple only", 3);
    const auto entry = [](std::int64_t id) { return "entry:" + std::to_string(id); };
    struct Case {
        std::string query;
        std::vector<std::string> hits;  // in id order
    };
    const Case cases[] = {
        {std::string("apple\0orchard", 13), {}},
        {std::string("APPLE\0", 6), {}},
        {std::string("\0", 1), {}},
        {std::string("apple \0orchard", 14), {}},
        {"orchard", {entry(both)}},
        {"apple", {entry(cut), entry(both), entry(apple)}},
        {"ap", {entry(cut), entry(both), entry(apple)}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> searched = ids(search(c.query));
        std::sort(searched.begin(), searched.end());
        EXPECT_EQ(searched, c.hits) << c.query.size();
        std::vector<std::string> listed;
        const Json page = ok("list_entries_filtered", {{"query", c.query}});
        for (const Json& found : page["entries"]) listed.push_back(entry(found["id"].get<std::int64_t>()));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.hits) << c.query.size();
    }
}

TEST_F(SearchTest, EntriesOfOneSecondComeHighestIdFirstInTheListingAndTheSubstringStage) {
    note("older xy note", 1);
    std::vector<std::string> same;
    clock.set(at(2025, 3, 10, 9, 0, 0));
    for (int i = 0; i < 5; ++i) {
        const Json added = ok("add_entry", {{"content", "xy " + std::to_string(i)}});
        same.push_back("entry:" + std::to_string(added["id"].get<std::int64_t>()));
    }
    const std::vector<std::string> newest{same[4], same[3], same[2]};
    // The listing of an empty query, and the substring stage of a query too short for the index.
    std::vector<std::string> listed = ids(search("", 3));
    listed.resize(std::min<std::size_t>(listed.size(), 3));
    EXPECT_EQ(listed, newest);
    EXPECT_EQ(ids(search("xy", 3)), newest);
}

TEST_F(SearchTest, EmptyQueryListsNewestEntriesAndUpToFiveSummaries) {
    for (int i = 0; i < 4; ++i) note("entry " + std::to_string(i), i);
    for (int day = 1; day <= 7; ++day) summary("2025-03-0" + std::to_string(day), "s");
    const Json listed = search("\u3000 \t", 2);
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed[0]["content"], "entry 3");
    EXPECT_EQ(listed[1]["content"], "entry 2");
    EXPECT_EQ(listed[2]["docId"], "2025-03-07");
    EXPECT_EQ(listed[6]["docId"], "2025-03-03");
    EXPECT_EQ(search("", 0).size(), 5u);
    EXPECT_TRUE(search("entry", 0).empty());
}

TEST_F(SearchTest, HitsShowCurrentEntryFieldsAndSummaryKeys) {
    const auto id = note("kiwi fruit", 1);
    ok("update_entry", {{"id", id}, {"title", "Fruit"}, {"category", "其他"}, {"tags", "a"}});
    // The index still holds the old category and tags; the hit shows the entry's current ones.
    execute("UPDATE entries SET category = '代码', tags = '[\"b\"]' WHERE id = " + std::to_string(id));
    summary("2025-W07", "kiwi week");

    const Json hits = search("kiwi");
    ASSERT_EQ(hits.size(), 2u);
    const Json& entry = hits[0]["docType"] == "entry" ? hits[0] : hits[1];
    const Json& week = hits[0]["docType"] == "entry" ? hits[1] : hits[0];
    EXPECT_EQ(entry["title"], "Fruit");
    EXPECT_EQ(entry["category"], "代码");
    EXPECT_EQ(entry["tags"], "[\"b\"]");
    EXPECT_EQ(entry["source"], "manual");
    EXPECT_EQ(entry["createdAt"], "2025-03-10 08:01:00");
    EXPECT_EQ(week["title"], "每周汇总 2025-W07");
    EXPECT_EQ(week["source"], "summary");
    EXPECT_EQ(week["createdAt"], "2025-W07 00:00:00");
    EXPECT_TRUE(week["rank"].is_number_float());

    // An index row whose entry is gone still shows, without source or time.
    execute("DELETE FROM entries WHERE id = " + std::to_string(id));
    const Json orphan = search("fruit");
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_EQ(orphan[0]["source"], "");
    EXPECT_EQ(orphan[0]["createdAt"], "");
    EXPECT_EQ(orphan[0]["category"], "其他");
}

TEST_F(SearchTest, ABlankTitleShowsFromTheIndexButNotFromTheEntry) {
    const auto id = note("kiwi fruit salad", 1);
    // A title of one space, as a clean-up result may store it, in the entry and its index row.
    execute("UPDATE entries SET title = ' ' WHERE id = " + std::to_string(id));
    execute("UPDATE entries_fts SET title = ' ' WHERE rowid = " + std::to_string(id));
    const Json from_index = search("kiwi");
    ASSERT_EQ(from_index.size(), 1u);
    EXPECT_EQ(from_index[0]["title"], " ");
    // Two characters reach only the substring stage, whose hit takes its title from the entry.
    const Json from_entry = search("ki");
    ASSERT_EQ(from_entry.size(), 1u);
    EXPECT_EQ(from_entry[0]["title"], "kiwi fruit salad");
}

// The search as it ran before the entries' substring scan was skipped: the full-text statement, then
// LIKE over five columns of every entry, then LIKE over the summaries, merged without duplicates.
std::vector<std::string> reference_search(db::Connection& connection, std::string_view query, std::int64_t limit) {
    const std::string_view q = trim_unicode(query);
    std::vector<std::string> found;
    // Repeated words are kept, as the search once did.
    std::vector<std::string> terms;
    for (std::string_view rest = q; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        for (const std::string& term : db::fts_terms(rest.substr(0, space))) terms.push_back(term);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    if (!terms.empty()) {
        auto fts = db::prepare_bound(connection,
                                     "SELECT doc_type || ':' || doc_id FROM entries_fts WHERE entries_fts MATCH ?1 "
                                     "ORDER BY rank LIMIT ?2",
                                     std::string_view(db::fts_match_text(terms)), limit);
        while (*fts->step()) found.push_back(*fts->column_text(0));
    }
    if (std::int64_t(found.size()) >= limit) return found;
    const std::int64_t remaining = limit - std::int64_t(found.size());
    const std::string pattern = "%" + db::escape_like(q) + "%";
    std::vector<std::string> substring;
    auto entries = db::prepare_bound(connection,
                                     "SELECT 'entry:' || id FROM entries WHERE raw_content LIKE ?1 ESCAPE '\\' OR "
                                     "clean_content LIKE ?1 ESCAPE '\\' OR title LIKE ?1 ESCAPE '\\' OR category "
                                     "LIKE ?1 ESCAPE '\\' OR tags LIKE ?1 ESCAPE '\\' ORDER BY created_at DESC LIMIT ?2",
                                     std::string_view(pattern), remaining);
    while (*entries->step()) substring.push_back(*entries->column_text(0));
    const auto m = std::int64_t(substring.size());
    if (m < remaining) {
        auto summaries = db::prepare_bound(connection,
                                           "SELECT 'summary:' || date FROM summaries WHERE content LIKE ?1 ESCAPE "
                                           "'\\' OR date LIKE ?1 ESCAPE '\\' ORDER BY date DESC LIMIT ?2",
                                           std::string_view(pattern), remaining - m);
        while (*summaries->step()) substring.push_back(*summaries->column_text(0));
    }
    for (const std::string& key : substring) {
        if (std::find(found.begin(), found.end(), key) == found.end()) found.push_back(key);
    }
    return found;
}

TEST_F(SearchTest, HitsAreThoseOfTheFullSubstringScanForEveryKindOfQuery) {
    const char* texts[] = {
        "Apple pie recipe with CINNAMON",  "apple PIE and more apple",   "she said \"hello\" twice",
        "50% off, a_b and a\\b paths",     "数据库 network 设计",          "我爱苹果，苹果很甜",
        "MiXeD CaSe WoRdS here",           "ab",                         "x",
        "the 数据库索引 Network layer",     "percent %% and under __ signs",
    };
    int minute = 0;
    for (const char* text : texts) note(text, minute++);
    const auto titled = note("untitled body", minute++);
    ok("update_entry", {{"id", titled}, {"title", "Apple Notes"}, {"category", "灵感"}, {"tags", "pie, 数据"}});
    summary("2025-03-01", "apple harvest, 数据库 notes");
    summary("2025-W09", "本周苹果 and pie");
    // A summary only the substring stage finds, so how much room the entries leave it shows.
    summary("2025-02-01", "Apple pie 数据库 network a_b 50% \"hello\"");
    execute("DELETE FROM entries_fts WHERE doc_id = '2025-02-01'");

    const char* queries[] = {"a",          "A",      "ab",        "Ab",           "苹",       "苹果",
                             "果很",       "%",      "_",         "50%",          "a_b",      "a\\b",
                             "\"",         "\"hello\"", "said \"hello",  "apple",    "APPLE pie",
                             "apple apple", "pie",   "cinnamon",  "mixed case",   "数据库",   "数据库 network",
                             "network 数据库索引", "2025",  "W09",  "2025-03",     "no such words", "apple zzz",
                             "灵感",       "数据",   " apple ",   "%%",           "__"};
    auto held = state->db->lock();
    ASSERT_TRUE(held.ok());
    for (const std::int64_t limit : {1, 2, 3, 5, 50}) {
        for (const char* query : queries) {
            auto hits = db::search_documents(**held, query, std::uint64_t(limit));
            ASSERT_TRUE(hits.ok()) << query << ": " << hits.error();
            std::vector<std::string> got;
            for (const SearchHit& hit : *hits) got.push_back(hit.doc_type + ":" + hit.doc_id);
            EXPECT_EQ(got, reference_search(**held, query, limit)) << "query [" << query << "] limit " << limit;
        }
    }
}

TEST_F(SearchTest, TooLongSearchGetsItsOwnErrorWhileTheListingAnswersAnyLength) {
    note("short text", 1);
    const std::string longest(db::kMaxQueryBytes, 'z');
    EXPECT_TRUE(search(longest).empty());
    for (const std::string& query : {longest + "z", std::string(50'001, 'a'), std::string(200'000, '%')}) {
        EXPECT_EQ(error("search", {{"query", query}}), db::kQueryTooLongError);
        // The listing is a substring test: it answers a query of any length.
        EXPECT_EQ(ok("list_entries_filtered", {{"query", query}})["total"], 0);
    }
    // A pasted text of many repeated words: each word is one term.
    std::string paste;
    for (int i = 0; i < 900; ++i) paste += "word" + std::to_string(i % 170) + " ";
    EXPECT_EQ(db::fts_terms(paste).size(), 170u);
    EXPECT_TRUE(search(paste).empty());
}

TEST_F(SearchTest, SearchesAndListingsPastTheirBudgetAnswerClearErrors) {
    for (int i = 0; i < 40; ++i) note("entry number " + std::to_string(i) + " with some text", i);
    auto held = state->db->lock();
    ASSERT_TRUE(held.ok());
    const db::QueryLimits no_time{.time = std::chrono::milliseconds(0)};
    // A budget whose memory is spent before the call starts.
    const db::QueryLimits no_memory{.time = std::chrono::hours(1), .memory_bytes = -(std::int64_t{1} << 40)};
    for (const char* query : {"zz", "entry", ""}) {
        auto late = db::search_documents(**held, query, 50, no_time);
        ASSERT_FALSE(late.ok()) << query;
        EXPECT_EQ(late.error(), db::kQueryTimeError) << query;
        auto big = db::search_documents(**held, query, 50, no_memory);
        ASSERT_FALSE(big.ok()) << query;
        EXPECT_EQ(big.error(), db::kQueryMemoryError) << query;
    }
    db::EntryFilter filter;
    filter.query = "zz";
    auto page = db::list_entries_filtered(**held, filter, no_time);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), db::kQueryTimeError);
    // The budget goes with the call: the connection answers as before.
    EXPECT_EQ(db::search_documents(**held, "entry", 5)->size(), 5u);
}

TEST_F(SearchTest, ASearchInterruptedWhileItCompletesItsHitsFailsInsteadOfAnsweringThemUnfinished) {
    for (int i = 0; i < 3; ++i) note("alpha note " + std::to_string(i), i);
    auto held = state->db->lock();
    ASSERT_TRUE(held.ok());
    db::Connection& connection = **held;
    {
        const StatementTrap trap(connection.handle(), SQLITE_TRACE_STMT, "FROM entries WHERE id = ?1",
                                 [&] { connection.interrupt(); });
        auto hits = db::search_documents(connection, "alpha", 3);
        EXPECT_TRUE(trap.sprung());
        ASSERT_FALSE(hits.ok()) << "answered " << hits->size() << " hits, the last without " << hits->back().created_at;
        EXPECT_EQ(hits.error(), db::kInterrupted);
    }
    connection.clear_interrupt();
    auto hits = db::search_documents(connection, "alpha", 3);
    ASSERT_TRUE(hits.ok()) << hits.error();
    for (const SearchHit& hit : *hits) EXPECT_EQ(hit.source, "manual");
}

TEST_F(SearchTest, TheMemoryBoundCountsWhatTheSearchTakesNotWhatOtherWorkHoldsMeanwhile) {
    for (int i = 0; i < 200; ++i) note("entry number " + std::to_string(i), i % 60);
    constexpr std::int64_t kBound = std::int64_t{16} << 20;
    struct Case {
        const char* what;
        bool on_the_searching_thread;
        bool within_bound;
    };
    for (const Case c : {Case{"a large write elsewhere", false, true}, Case{"the search itself", true, false}}) {
        SCOPED_TRACE(c.what);
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        // SQLite memory taken, while the substring scan starts, by another thread or by the search's own.
        void* taken = nullptr;
        const auto take = [&] { taken = sqlite3_malloc64(4 * kBound); };
        const StatementTrap trap((*held)->handle(), SQLITE_TRACE_STMT, "contains_text", [&] {
            if (c.on_the_searching_thread) {
                take();
            } else {
                std::async(std::launch::async, take).get();
            }
        });
        auto hits = db::search_documents(**held, "zz", 50, db::QueryLimits{.memory_bytes = kBound});
        sqlite3_free(taken);
        ASSERT_TRUE(trap.sprung());
        ASSERT_NE(taken, nullptr);
        if (c.within_bound) {
            ASSERT_TRUE(hits.ok()) << hits.error();
            EXPECT_TRUE(hits->empty());
        } else {
            ASSERT_FALSE(hits.ok());
            EXPECT_EQ(hits.error(), db::kQueryMemoryError);
        }
    }
}

}  // namespace
}  // namespace korvane::testing
