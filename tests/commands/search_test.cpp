// The search command: full-text hits first, substring hits to fill up, the listing for an empty
// query, and what each hit shows.

#include "commands/command_fixture.hpp"
#include "commands/search_command.hpp"
#include "db/summary_store.hpp"

namespace korvane::testing {
namespace {

using commands::fts_match_text;
using commands::fts_terms;

TEST(FtsTerms, WordsOfThreeCharactersOrMoreBecomeQuotedTerms) {
    struct Case {
        const char* query;
        std::vector<std::string> terms;
    };
    const Case cases[] = {
        {"hello ab x\"y\"", {"\"hello\"", "\"x\"\"y\"\"\""}},
        {"你好 abc", {"\"abc\""}},            // two Chinese characters are six bytes but two characters
        {"一二三\u3000abcd", {"\"一二三\"", "\"abcd\""}},  // the ideographic space separates words
        {"abc\t\n  abc", {"\"abc\"", "\"abc\""}},  // repeated words stay repeated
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
    // Only the two newest entries stay in the full-text index.
    for (int i = 0; i < 4; ++i) execute("DELETE FROM entries_fts WHERE rowid = " + std::to_string(entries[i]));
    execute("DELETE FROM entries_fts WHERE doc_type = 'summary'");

    // limit 5: 2 full-text hits, so the entry statement asks for 3 and gets the 3 newest, two of which
    // are already listed; the summary statement does not run, because the entry statement filled
    // its 3.
    const std::vector<std::string> found = ids(search("xyz", 5));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2], "entry:" + std::to_string(entries[3]));
    EXPECT_EQ(std::count(found.begin(), found.end(), "entry:" + std::to_string(entries[5])), 1);
}

TEST_F(SearchTest, LikeWildcardsInTheQueryMatchThemselves) {
    const auto percent = note("50% off", 1);
    note("500 off", 2);
    const auto underscore = note("a_b", 3);
    note("axb", 4);
    EXPECT_EQ(ids(search("0%")), std::vector<std::string>{"entry:" + std::to_string(percent)});
    EXPECT_EQ(ids(search("a_")), std::vector<std::string>{"entry:" + std::to_string(underscore)});
}

TEST_F(SearchTest, NulCharacterInTheQueryPartsTermsInsteadOfBreakingTheQuery) {
    const auto both = note("apple orchard", 1);
    note("apple only", 2);
    EXPECT_EQ(ids(search(std::string("apple\0orchard", 13))), std::vector<std::string>{"entry:" + std::to_string(both)});
    EXPECT_EQ(ids(search(std::string("orc\0", 4))), std::vector<std::string>{"entry:" + std::to_string(both)});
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

}  // namespace
}  // namespace korvane::testing
