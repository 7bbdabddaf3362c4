// The AI commands against a stand-in chat service, and the summary commands.

#include "commands/ai_commands.hpp"
#include "commands/command_fixture.hpp"
#include "db/summary_store.hpp"
#include "support/fake_chat_service.hpp"
#include "util/utf8.hpp"

namespace korvane::testing {
namespace {

// Points the settings at the fake chat service and sets a key with blanks at both ends, so tests
// can see whether it is trimmed before being sent.
class AiCommandsTest : public CommandTest {
protected:
    AiCommandsTest() {
        change_settings([&](Settings& s) {
            s.base_url = service.base_url();
            s.api_key = " sk-secret ";
        });
    }
    // The user text of the n-th request.
    std::string user_text(std::size_t n) {
        return Json::parse(service.requests().at(n).body)["messages"][1]["content"].get<std::string>();
    }
    // Builds a search hit in the shape the answer command takes; between hits only docId, title
    // and content vary.
    Json hit(int n, std::string content = "c") {
        return {{"docType", "entry"}, {"docId", std::to_string(n)}, {"title", "T" + std::to_string(n)},
                {"content", content}, {"category", ""}, {"tags", ""}, {"source", "manual"},
                {"createdAt", "2025-03-10 09:00:00"}, {"rank", 1}};
    }
    FakeChatService service;
};

TEST_F(AiCommandsTest, SystemTextsAreTheFixedOnes) {
    // Pins both the code-point and the byte count of each prompt, so any edit to their text fails
    // here. Bytes exceed code points because the prompts hold multi-byte characters.
    EXPECT_EQ(count_code_points(commands::kSearchTermsPrompt), 136u);
    EXPECT_EQ(commands::kSearchTermsPrompt.size(), 344u);
    EXPECT_EQ(count_code_points(commands::kAnswerPrompt), 89u);
    EXPECT_EQ(commands::kAnswerPrompt.size(), 243u);
}

TEST_F(AiCommandsTest, GuardsComeInOrderBeforeAnyRequest) {
    struct Case {
        bool enabled;
        const char* key;
        const char* terms_error;
        const char* answer_error;
    };
    // The disabled switch is checked before the key, so even a set key gives the disabled error. A
    // key of only Unicode white space (space, U+3000, tab) counts as missing.
    const Case cases[] = {
        {false, "", "AI 回答已在设置中关闭", "AI 回答已在设置中关闭"},
        {false, "sk", "AI 回答已在设置中关闭", "AI 回答已在设置中关闭"},
        {true, " \u3000\t", "未配置 API Key，无法使用 AI 搜索", "未配置 API Key，无法使用 AI 回答"},
    };
    for (const Case& c : cases) {
        change_settings([&](Settings& s) {
            s.ai_answer_enabled = c.enabled;
            s.api_key = c.key;
        });
        EXPECT_EQ(error("ai_search_terms", {{"query", "q"}}), c.terms_error);
        EXPECT_EQ(error("ai_answer", {{"query", "q"}, {"hits", Json::array()}}), c.answer_error);
    }
    // None of the cases reached the service.
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(AiCommandsTest, SearchTermsAreCollectedFromTheReply) {
    struct Case {
        const char* reply;
        std::optional<std::vector<std::string>> terms;
    };
    // In the first case, " x " is dropped as a duplicate of "x" after trimming, and "X" is kept as
    // a separate term. The empty string and the number are skipped, and the list stops at four,
    // cutting "c" and "d". A one-object array and a fenced json block are read too. A missing or
    // non-array terms field, or a bare array, gives the error.
    const Case cases[] = {
        {R"({"terms":["x"," x ","X","",5,"a","b","c","d"]})", std::vector<std::string>{"x", "X", "a", "b"}},
        {R"([{"terms":["y"]}])", std::vector<std::string>{"y"}},
        {"```json\n{\"terms\":[\"z\"]}\n```", std::vector<std::string>{"z"}},
        {"{}", std::nullopt},
        {R"({"terms":"x"})", std::nullopt},
        {R"(["x"])", std::nullopt},
    };
    for (const Case& c : cases) {
        service.enqueue(chat_reply(c.reply));
        const Answer answer = call("ai_search_terms", {{"query", "  query  "}});
        if (c.terms) {
            EXPECT_TRUE(answer.ok) << c.reply << ": " << answer.text;
            if (answer.ok) {
                EXPECT_EQ(answer.value().get<std::vector<std::string>>(), *c.terms) << c.reply;
            }
        } else {
            EXPECT_EQ(answer.text, "AI 未能提取出有效搜索词") << c.reply;
        }
    }
    // The query goes out untrimmed, the key untrimmed too.
    EXPECT_EQ(user_text(0), "  query  ");
    // (The server drops the trailing blank of a header value; the leading one shows the key was sent as set.)
    EXPECT_TRUE(service.requests().at(0).header("authorization").starts_with("Bearer  sk-secret"));
}

TEST_F(AiCommandsTest, AnswerPromptHoldsTheFirstTenHits) {
    Json hits = Json::array();
    // With 801 characters the content runs one over the cut and comes back as 800 plus an
    // ellipsis. Hit 2's 800 are kept whole, and its empty title shows as empty brackets.
    hits.push_back(hit(1, std::string(801, 'a')));
    hits.push_back(hit(2, std::string(800, 'b')));
    hits[1]["title"] = "";
    // Hits 3 to 12 make twelve in all; only the first ten are numbered into the prompt.
    for (int n = 3; n <= 12; ++n) hits.push_back(hit(n));
    service.enqueue(chat_reply("  the answer \n"));
    EXPECT_EQ(ok("ai_answer", {{"query", " q "}, {"hits", hits}}), "  the answer \n");  // untrimmed

    const std::string text = user_text(0);
    EXPECT_TRUE(text.starts_with("问题： q \n\n相关资料：\n1. [T1]（日期：2025-03-10 09:00:00，来源：manual）\n" +
                                 std::string(800, 'a') + "…\n\n2. []（日期：2025-03-10 09:00:00，来源：manual）\n" +
                                 std::string(800, 'b') + "\n\n3. [T3]"))
        << text;
    EXPECT_NE(text.find("\n\n10. [T10]"), std::string::npos);
    EXPECT_EQ(text.find("11. [T11]"), std::string::npos);

    service.enqueue(chat_reply("none"));
    ok("ai_answer", {{"query", "q"}, {"hits", Json::array()}});
    // With no hits, only the question and the materials header are sent.
    EXPECT_EQ(user_text(1), "问题：q\n\n相关资料：\n");
}

TEST_F(AiCommandsTest, ChatErrorsPassThroughWithoutTheKey) {
    // A 401 reply comes back as text starting with the status line, and that text must not contain
    // the key.
    service.enqueue(error_reply(401, "bad key"));
    const std::string text = error("ai_search_terms", {{"query", "q"}});
    EXPECT_TRUE(text.starts_with("HTTP 401 Unauthorized: ")) << text;
    EXPECT_EQ(text.find("sk-secret"), std::string::npos);
    service.enqueue(error_reply(401, "bad key"));
    EXPECT_TRUE(error("ai_answer", {{"query", "q"}, {"hits", Json::array()}}).starts_with("HTTP 401"));
    // Two calls made exactly two requests, so a failed request is not retried.
    EXPECT_EQ(service.request_count(), 2u);
}

class SummaryCommandsTest : public CommandTest {
protected:
    // Writes a summary row straight into the locked database, bypassing the commands; its content
    // and path are derived from the key.
    void summary(const std::string& key) {
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        ASSERT_TRUE(db::upsert_summary(**held, key, "content " + key, "/s/" + key + ".md").ok());
    }
};

TEST_F(SummaryCommandsTest, ListAndGet) {
    EXPECT_EQ(ok("list_summaries"), Json::array());
    for (const char* key : {"2026-12-13", "2026-W50", "2025-W52"}) summary(key);
    std::vector<std::string> keys;
    for (const Json& s : ok("list_summaries")) keys.push_back(s["date"]);
    // Summaries are listed in descending order of the key text: "W" sorts after "1", so 2026's
    // week label comes before its December day.
    EXPECT_EQ(keys, (std::vector<std::string>{"2026-W50", "2026-12-13", "2025-W52"}));

    const Json week = ok("get_summary", {{"date", "2026-W50"}});
    EXPECT_EQ(week["content"], "content 2026-W50");
    EXPECT_EQ(week["status"], "done");
    // A key with no row gives the not-yet error rather than an empty summary.
    EXPECT_EQ(error("get_summary", {{"date", "2026-12-14"}}), "该日期还没有汇总");
}

TEST_F(SummaryCommandsTest, RerunRefusesOtherKeysBeforeAnythingHappens) {
    // Each key is refused: week 54, week 53 of 2025 (a year of 52 ISO weeks), a lowercase w, a
    // one-digit day, February 30, a path and a trailing blank.
    for (const char* key : {"2026-W54", "2025-W53", "2026-w05", "2026-12-1", "2026-02-30", "../x", "2026-12-01 "}) {
        EXPECT_EQ(error("rerun_summary", {{"date", key}}), "汇总日期格式应为 YYYY-MM-DD 或 YYYY-Www") << key;
    }
    // The refusal comes before any event is journaled or any row is stored.
    EXPECT_TRUE(journal.lines().empty());
    EXPECT_EQ(ok("list_summaries"), Json::array());
}

TEST_F(SummaryCommandsTest, RerunWithoutKeySummarisesThatDayRaw) {
    change_settings([&](Settings& s) { s.markdown_dir = (dir / "md").string(); });
    // The entry is added through the command, so the rerun for that day finds it in its content.
    ok("add_entry", {{"content", "today's note"}});
    const Json summary = ok("rerun_summary", {{"date", "2025-03-10"}});
    EXPECT_EQ(summary["date"], "2025-03-10");
    EXPECT_NE(summary["content"].get<std::string>().find("today's note"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "md" / "2025-03-10.md"));
    const auto lines = journal.lines();
    ASSERT_FALSE(lines.empty());
    // The journal frames the run with a started event first and a done event last.
    EXPECT_TRUE(lines.front().starts_with("event:summary-started")) << lines.front();
    EXPECT_TRUE(lines.back().starts_with("event:summary-done")) << lines.back();

    // A week label runs the weekly job over that ISO week.
    const Json week = ok("rerun_summary", {{"date", "2025-W11"}});
    EXPECT_EQ(week["date"], "2025-W11");
    EXPECT_TRUE(std::filesystem::exists(dir / "md" / "2025-W11.md"));
}

}  // namespace
}  // namespace korvane::testing
