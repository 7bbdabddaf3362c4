// The clean-up and one-line-summary requests: what they send and how they read the replies.

#include <string>

#include <gtest/gtest.h>

#include "chat_test_support.hpp"
#include "openai/ai_prompts.hpp"
#include "openai/ai_requests.hpp"

namespace korvane::testing {
namespace {

using openai::build_brief_items_json;
using openai::build_clean_items_json;
using openai::clean_entries;
using openai::EntryBriefs;
using openai::json_string_list;
using openai::summarize_entries;

// Builds long texts for the cut-limit cases; for example, repeat("字", 3000) is 3000 characters and
// 9000 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Gives ids 1 to count with texts "raw 1", "raw 2" and so on, so a test can tell from its id which
// entry an item came from.
std::vector<PendingEntry> pending(int count) {
    std::vector<PendingEntry> batch;
    for (int i = 1; i <= count; ++i) batch.push_back({i, "raw " + std::to_string(i)});
    return batch;
}

// Sets only id and raw_content and leaves the other fields as Entry makes them; with() fills the
// optional ones.
Entry entry(std::int64_t id, std::string raw) {
    Entry made;
    made.id = id;
    made.raw_content = std::move(raw);
    return made;
}

std::vector<Entry> entries(int count) {
    std::vector<Entry> made;
    for (int i = 1; i <= count; ++i) made.push_back(entry(i, "text " + std::to_string(i)));
    return made;
}

// The body is parsed twice. The content of messages[1], the user message, is itself a JSON text
// holding the items array, and only its ids are collected in the order sent.
std::vector<std::int64_t> ids_sent(const RecordedRequest& request) {
    std::vector<std::int64_t> ids;
    for (const auto& item : nlohmann::json::parse(
             nlohmann::json::parse(request.body).at("messages").at(1).at("content").get<std::string>())) {
        ids.push_back(item.at("id").get<std::int64_t>());
    }
    return ids;
}

// Clean-up replies are expected to wrap their items in an object under "items", so this helper
// wraps a bare array that way.
ScriptedReply clean_reply(const std::string& items_json) { return chat_reply(R"({"items":)" + items_json + "}"); }

// ---- the prompts ------------------------------------------------------------------------------

TEST(AiPrompts, AreTheFixedTexts) {
    // Compares the prompts character for character, so any change to either constant fails here
    // first.
    EXPECT_EQ(openai::kCleanUpPrompt,
              "你是「栖语匣」的剪贴板内容整理助手。对每条内容：1) 清理正文（去除多余空白、格式残留、复制自网页的杂乱文本，"
              "保留信息）；2) 提取 20 字以内的标题；3) 从固定分类中选一个：灵感、代码、文章、链接、待办、其他；4) 给出 1-3 "
              "个中文标签。只返回 JSON 对象，形如 "
              R"({"items":[{"id":1,"clean":"...","title":"...","category":"灵感","tags":["a","b"]}]})"
              "，不要输出其他内容。");
    EXPECT_EQ(openai::kBriefPrompt,
              "为每条内容生成不超过 40 字的一句话摘要，保留关键信息。只返回 JSON 对象，形如 "
              R"({"1":"摘要"})"
              "，不要输出其他内容。");
}

// ---- clean-up items -----------------------------------------------------------------------------

TEST(CleanItems, AreCompactWithRawNonAsciiAndEscapesOnlyWhereNeeded) {
    const std::vector<PendingEntry> batch{{1, "中文"}, {-2, "a\"b\\c\nd"}, {3, ""}};
    EXPECT_EQ(build_clean_items_json(batch),
              R"([{"id":1,"text":"中文"},{"id":-2,"text":"a\"b\\c\nd"},{"id":3,"text":""}])");
    EXPECT_EQ(build_clean_items_json({}), "[]");
}

// The limit counts characters, not bytes. 3000 characters are kept whole, while 3001 are cut to
// 3000 followed by a single ellipsis.
TEST(CleanItems, TextIsCutAt3000Characters) {
    const std::string exact = repeat("字", 3000);
    EXPECT_EQ(build_clean_items_json(std::vector<PendingEntry>{{1, exact}}), R"([{"id":1,"text":")" + exact + "\"}]");
    EXPECT_EQ(build_clean_items_json(std::vector<PendingEntry>{{1, exact + "多"}}),
              R"([{"id":1,"text":")" + exact + "…\"}]");
}

// ---- brief items --------------------------------------------------------------------------------

struct BriefCase {
    const char* name;
    Entry entry;
    std::string expected_text;
};

// Fills the three optional fields that the brief text reads, so each case can set any of them to
// nullopt, empty or blank.
Entry with(Entry base, std::optional<std::string> category, std::optional<std::string> title,
           std::optional<std::string> clean) {
    base.category = std::move(category);
    base.title = std::move(title);
    base.clean_content = std::move(clean);
    return base;
}

class BriefTextTable : public ::testing::TestWithParam<BriefCase> {};

TEST_P(BriefTextTable, Text) {
    const BriefCase& c = GetParam();
    nlohmann::json expected = nlohmann::json::array({{{"id", c.entry.id}, {"text", c.expected_text}}});
    // dump(-1, ' ', false) gives compact output without ASCII escaping, the same form the items
    // builder is expected to produce.
    EXPECT_EQ(build_brief_items_json(std::vector<Entry>{c.entry}), expected.dump(-1, ' ', false));
}

// 600 characters is longer than both the 30-character title cut and the 500-character content cut.
const std::string kLongRaw = repeat("长", 600);

// The brief text is "[category] title：content". A missing category becomes the fixed fallback, but
// an empty one stays empty. A blank title is used as given, so "   " leaves four spaces after
// "[x]". A missing title takes the first 30 raw characters, and an empty one the whole raw text.
// An empty clean text falls back to the raw text, and content is cut at 500 characters.
INSTANTIATE_TEST_SUITE_P(
    Entries, BriefTextTable,
    ::testing::Values(
        BriefCase{"AllPresent", with(entry(7, "raw"), "代码", "标题", "干净"), "[代码] 标题：干净"},
        BriefCase{"NoCategoryIsOther", with(entry(7, "raw"), std::nullopt, "t", "c"), "[其他] t：c"},
        BriefCase{"EmptyCategoryStaysEmpty", with(entry(7, "raw"), "", "t", "c"), "[] t：c"},
        BriefCase{"BlankTitleIsUsed", with(entry(7, "raw"), "x", "   ", "c"), "[x]    ：c"},
        BriefCase{"EmptyTitleFallsBackToRaw", with(entry(7, "raw text"), "x", "", "c"), "[x] raw text：c"},
        BriefCase{"NoTitleTakes30RawCharacters", with(entry(7, kLongRaw), "x", std::nullopt, "c"),
                  "[x] " + repeat("长", 30) + "…：c"},
        BriefCase{"EmptyCleanFallsBackToRaw", with(entry(7, "raw"), "x", "t", ""), "[x] t：raw"},
        BriefCase{"ContentIsCutAt500", with(entry(7, "r"), "x", "t", kLongRaw), "[x] t：" + repeat("长", 500) + "…"},
        BriefCase{"NothingButRaw", with(entry(7, kLongRaw), std::nullopt, std::nullopt, std::nullopt),
                  "[其他] " + repeat("长", 30) + "…：" + repeat("长", 500) + "…"}),
    [](const ::testing::TestParamInfo<BriefCase>& info) { return std::string(info.param.name); });

// ---- json_string_list ---------------------------------------------------------------------------

TEST(JsonStringList, KeepsTrimmedNonBlankStringsOnly) {
    const auto tags = nlohmann::json::parse(R"([" a ", 1, "", "b", null, ["c"], {"d":1}, "\u3000", "a", "中 文"])");
    EXPECT_EQ(json_string_list(tags), (std::vector<std::string>{"a", "b", "a", "中 文"}));
    EXPECT_TRUE(json_string_list(nlohmann::json("a")).empty());
    EXPECT_TRUE(json_string_list(nlohmann::json::object()).empty());
}

// ---- clean_entries ------------------------------------------------------------------------------

TEST_F(ChatServiceTest, CleanSendsTheWholeBatchInOneRequestUnderTheCleanUpPrompt) {
    // An empty items array is a success with no results. All 20 entries go out in one request,
    // unlike the summary's chunks of 25.
    service.enqueue(clean_reply("[]"));
    const auto batch = pending(20);
    const auto results = clean_entries(client(), batch);
    ASSERT_TRUE(results.ok()) << results.error();
    EXPECT_TRUE(results->empty());

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(system_text(requests[0]), openai::kCleanUpPrompt);
    EXPECT_EQ(user_text(requests[0]), build_clean_items_json(batch));
    EXPECT_EQ(user_items(requests[0]).size(), 20u);
}

TEST_F(ChatServiceTest, CleanReadsEachItem) {
    const std::vector<PendingEntry> batch{{1, "one"}, {2, "  two raw \n"}, {3, "three"}, {4, "four"}, {5, "five"}};
    // Item 1 shows clean, title, category and tags being trimmed. Item 2's blank clean text falls
    // back to the untrimmed raw text, and its non-string title and non-array tags become empty.
    // Items 2, 3 and 5 show that a number, empty or U+3000-only category becomes the fixed
    // fallback. Item 4 shows that a category outside the prompt's fixed list is kept as is.
    service.enqueue(clean_reply(R"([
        {"id":1,"clean":" 干净 ","title":" 标题 ","category":" 代码 ","tags":[" a ",1,"","b"]},
        {"id":2,"clean":"  ","title":3,"category":"","tags":"a"},
        {"id":3,"category":3},
        {"id":4,"clean":"c4","category":"自定义","tags":[]},
        {"id":5,"clean":"c5","category":"\u3000"}
    ])"));
    const auto results = clean_entries(client(), batch);
    ASSERT_TRUE(results.ok()) << results.error();
    const std::vector<CleanResult> expected{
        {1, "干净", "标题", "代码", {"a", "b"}},
        {2, "  two raw \n", "", "其他", {}},  // a blank clean text falls back to the raw text, untrimmed
        {3, "three", "", "其他", {}},
        {4, "c4", "", "自定义", {}},
        {5, "c5", "", "其他", {}},
    };
    EXPECT_EQ(*results, expected);
}

TEST_F(ChatServiceTest, CleanSkipsItemsWhoseIdIsNotAnInt64OfTheBatch) {
    // An id must be a JSON integer that fits in int64 and belongs to the batch. The string, 5.0,
    // 1e1, the value one past INT64_MAX, a missing id, a non-object item and id 99 are all skipped
    // silently, leaving only the last item.
    const std::vector<PendingEntry> batch{{5, "five"}, {6, "six"}};
    service.enqueue(clean_reply(R"([
        {"id":"5","clean":"string id"},
        {"id":5.0,"clean":"fraction"},
        {"id":1e1,"clean":"exponent"},
        {"id":9223372036854775808,"clean":"too big"},
        {"clean":"no id"},
        "not an object",
        {"id":99,"clean":"not in the batch"},
        {"id":5,"clean":"kept"}
    ])"));
    const auto results = clean_entries(client(), batch);
    ASSERT_TRUE(results.ok()) << results.error();
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ(results->at(0).id, 5);
    EXPECT_EQ(results->at(0).clean, "kept");
}

// Results follow the reply's order, not the batch's, and a repeated id gives two results rather
// than one merged result.
TEST_F(ChatServiceTest, CleanKeepsTheReplysOrderAndRepeats) {
    const std::vector<PendingEntry> batch{{1, "a"}, {2, "b"}};
    service.enqueue(clean_reply(R"([{"id":2,"clean":"x"},{"id":1,"clean":"y"},{"id":2,"clean":"z"}])"));
    const auto results = clean_entries(client(), batch);
    ASSERT_TRUE(results.ok()) << results.error();
    ASSERT_EQ(results->size(), 3u);
    EXPECT_EQ(results->at(0).id, 2);
    EXPECT_EQ(results->at(1).id, 1);
    EXPECT_EQ(results->at(2).clean, "z");
}

TEST_F(ChatServiceTest, CleanGivesResultsOnlyForTheEntriesTheReplyMentions) {
    // The default reply is built from the ids actually sent and leaves out ids 4 and 17, so 18 of
    // the 20 entries get results.
    service.set_default_reply([](const RecordedRequest& request) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto id : ids_sent(request)) {
            if (id == 4 || id == 17) continue;
            items.push_back({{"id", id}, {"clean", "c"}, {"title", "t"}, {"category", "灵感"}, {"tags", {"x"}}});
        }
        return chat_reply(nlohmann::json{{"items", items}}.dump());
    });
    const auto results = clean_entries(client(), pending(20));
    ASSERT_TRUE(results.ok()) << results.error();
    EXPECT_EQ(results->size(), 18u);
    for (const CleanResult& result : *results) EXPECT_TRUE(result.id != 4 && result.id != 17);
}

TEST_F(ChatServiceTest, CleanReplyOfAnotherShapeGivesNoResultsAndNoError) {
    // Content that parses as JSON but has no items array gives an empty success; only unparsable
    // content, as in the error test below, is a failure.
    for (const std::string content :
         {R"([{"id":1,"clean":"x"}])", R"({"results":[{"id":1}]})", R"({"items":{"id":1}})", "\"items\"", "null"}) {
        service.enqueue(chat_reply(content));
        const auto results = clean_entries(client(), pending(1));
        ASSERT_TRUE(results.ok()) << content << ": " << results.error();
        EXPECT_TRUE(results->empty()) << content;
    }
}

TEST_F(ChatServiceTest, CleanPassesChatErrorsOnUnchanged) {
    // The HTTP status, its reason phrase and the service's message reach the caller unchanged.
    service.enqueue(error_reply(401, "bad key"));
    const auto unauthorized = clean_entries(client(), pending(2));
    ASSERT_FALSE(unauthorized.ok());
    EXPECT_EQ(unauthorized.error(), "HTTP 401 Unauthorized: bad key");

    service.enqueue(chat_reply("no json here"));
    const auto unreadable = clean_entries(client(), pending(2));
    ASSERT_FALSE(unreadable.ok());
    EXPECT_TRUE(unreadable.error().starts_with("JSON 解析失败: ")) << unreadable.error();
}

TEST_F(ChatServiceTest, CleanNeverSendsTextThatIsNotUtf8) {
    // The byte 0xFF makes the text invalid UTF-8, so the call fails before any request is made.
    const auto results = clean_entries(client(), std::vector<PendingEntry>{{1, "bad \xFF byte"}});
    ASSERT_FALSE(results.ok());
    EXPECT_FALSE(results.error().empty());
    EXPECT_EQ(service.request_count(), 0u);
}

// ---- summarize_entries --------------------------------------------------------------------------

TEST_F(ChatServiceTest, SummarizeSendsNothingForNoEntries) {
    // An empty period sends no request and gives empty briefs.
    const auto briefs = summarize_entries(client(), {});
    ASSERT_TRUE(briefs.ok()) << briefs.error();
    EXPECT_TRUE(briefs->empty());
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(ChatServiceTest, SummarizeSendsChunksOf25InOrder) {
    // Chunks hold 25 entries each, so 26 entries become 25 and 1, and 51 become 25, 25 and 1. Ids
    // must run on consecutively across requests.
    for (const auto& [count, chunk_sizes] : std::vector<std::pair<int, std::vector<std::size_t>>>{
             {1, {1}}, {25, {25}}, {26, {25, 1}}, {51, {25, 25, 1}}}) {
        // Each count gets its own fake service, so the requests of one count never mix with
        // another's.
        FakeChatService chunked;
        chunked.set_default_reply([](const RecordedRequest&) { return chat_reply("{}"); });
        auto aimed = openai::build_ai_client(chunked.base_url(), "k", "m", sleeper);
        const auto briefs = summarize_entries(aimed, entries(count));
        ASSERT_TRUE(briefs.ok()) << briefs.error();

        const auto requests = chunked.requests();
        ASSERT_EQ(requests.size(), chunk_sizes.size()) << count;
        std::int64_t next_id = 1;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(system_text(requests[i]), openai::kBriefPrompt);
            const auto ids = ids_sent(requests[i]);
            ASSERT_EQ(ids.size(), chunk_sizes[i]) << count << " entries, request " << i;
            for (const auto id : ids) EXPECT_EQ(id, next_id++);
        }
    }
}

TEST_F(ChatServiceTest, SummarizeSendsTheBriefItemsAsTheUserText) {
    service.enqueue(chat_reply("{}"));
    // The user text is the brief items JSON for the whole chunk; here that is one entry with id 3.
    const std::vector<Entry> period{with(entry(3, "raw"), "链接", "标题", "内容")};
    ASSERT_TRUE(summarize_entries(client(), period).ok());
    EXPECT_EQ(user_text(service.requests().at(0)), R"([{"id":3,"text":"[链接] 标题：内容"}])");
}

TEST_F(ChatServiceTest, SummarizeAcceptsOnlyDecimalIdMembersWithStringValues) {
    // A key is accepted when it is an optional sign followed by decimal digits that fit in int64,
    // and its value is a string. Both "+7" and "007" give 7, the int64 extremes pass and the value
    // " minus three " is kept untrimmed. Keys with trailing text, a dot, nothing after the sign,
    // overflow, or a non-string value are skipped. Unlike the clean-up reply, id 42 is kept even
    // though it is not in the chunk.
    service.enqueue(chat_reply(R"({"+7":"seven","007":"seven","-3":" minus three ","7 ":"x","7a":"x","7.0":"x",
        "":"x","+":"x","1":5,"2":null,"9223372036854775808":"x","9223372036854775807":"max",
        "-9223372036854775808":"min","42":"not in the chunk"})"));
    const auto briefs = summarize_entries(client(), entries(2));
    ASSERT_TRUE(briefs.ok()) << briefs.error();
    const EntryBriefs expected{{7, "seven"},
                               {-3, " minus three "},
                               {INT64_MAX, "max"},
                               {INT64_MIN, "min"},
                               {42, "not in the chunk"}};
    EXPECT_EQ(*briefs, expected);
}

TEST_F(ChatServiceTest, SummarizeLetsALaterChunkReplaceABrief) {
    // 26 entries make two chunks. The second reply's "1" replaces the first one's even though id 1
    // was not in that chunk.
    service.enqueue(chat_reply(R"({"1":"first","2":"two"})"));
    service.enqueue(chat_reply(R"({"1":"second"})"));
    const auto briefs = summarize_entries(client(), entries(26));
    ASSERT_TRUE(briefs.ok()) << briefs.error();
    EXPECT_EQ(*briefs, (EntryBriefs{{1, "second"}, {2, "two"}}));
}

TEST_F(ChatServiceTest, SummarizeReplyThatIsNotAnObjectAddsNothing) {
    // The first chunk's array reply adds nothing, yet the second chunk is still sent and read.
    service.enqueue(chat_reply(R"(["a","b"])"));
    service.enqueue(chat_reply(R"({"26":"last"})"));
    const auto briefs = summarize_entries(client(), entries(26));
    ASSERT_TRUE(briefs.ok()) << briefs.error();
    EXPECT_EQ(*briefs, (EntryBriefs{{26, "last"}}));
}

TEST_F(ChatServiceTest, SummarizeFailsWholeWhenAnyChunkFails) {
    // 60 entries make three chunks. The second fails, so the briefs of the first are dropped with
    // it and the third chunk is never sent.
    service.enqueue(chat_reply(R"({"1":"kept?"})"));
    service.enqueue(error_reply(400, "too long"));
    const auto briefs = summarize_entries(client(), entries(60));
    ASSERT_FALSE(briefs.ok());
    EXPECT_EQ(briefs.error(), "HTTP 400 Bad Request: too long");
    EXPECT_EQ(service.request_count(), 2u) << "no chunk is sent after a failed one";
}

}  // namespace
}  // namespace korvane::testing
