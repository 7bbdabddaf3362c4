// Picking the JSON out of a reply, and chat_json's results and failure text.

#include <string>

#include <gtest/gtest.h>

#include "chat_test_support.hpp"

namespace korvane::testing {
namespace {

using openai::chat_json;
using openai::extract_json;

// One table row: name becomes the test-name suffix, reply is the model's text, and expected is the
// slice extract_json should pick out of it.
struct ExtractCase {
    const char* name;
    std::string reply;
    std::string expected;
};

class ExtractTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTable, PicksThePart) {
    const ExtractCase& c = GetParam();
    // part points into c.reply, which stays alive for the whole test because GetParam returns a
    // reference to the stored row.
    const std::string_view part = extract_json(c.reply);
    EXPECT_EQ(part, c.expected);
    // A view into the reply, not a copy.
    if (!part.empty()) {
        // Empty results are skipped because an empty view's data pointer need not lie inside the
        // reply; otherwise both ends must fall within the reply's bytes.
        EXPECT_GE(part.data(), c.reply.data());
        EXPECT_LE(part.data() + part.size(), c.reply.data() + c.reply.size());
    }
}

// The rows show the order of choices. A fenced block is cut to its inner text first, at the last
// closing fence. Next, the first brace through its balanced match is taken, ignoring braces inside
// strings and escaped quotes. An object inside an array wins over the array. With no balanced
// object, the whole text is returned with Unicode blanks trimmed, and an unclosed fence is kept as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExtractTable,
    ::testing::Values(
        ExtractCase{"PlainObject", R"({"a":1})", R"({"a":1})"},
        ExtractCase{"UnicodeWhiteSpaceAround", "\u3000 \n{\"a\":1}\u00A0\t", R"({"a":1})"},
        ExtractCase{"FenceWithLanguage", "```json\n{\"a\":1}\n```", R"({"a":1})"},
        ExtractCase{"FenceWithProseAfter", "```json\n{\"a\":1}\n```\nDone.", R"({"a":1})"},
        ExtractCase{"FenceAroundArray", "```\n[1,2]\n```", "[1,2]"},
        ExtractCase{"FenceIsCutAtTheLastClosingFence", "```md\nx ``` y\n```", "x ``` y"},
        ExtractCase{"FenceWithoutClosingIsSearchedWhole", "```json\n{\"a\":1}\n", R"({"a":1})"},
        ExtractCase{"FenceWithoutClosingOrObjectStaysWhole", "```json\n[1]", "```json\n[1]"},
        ExtractCase{"FenceWithoutLineBreak", "```{\"a\":1}```", R"({"a":1})"},
        ExtractCase{"ProseAround", "Here it is: {\"a\":{\"b\":[1,2]}} Hope this helps!", R"({"a":{"b":[1,2]}})"},
        ExtractCase{"ClosingBraceInsideAString", R"(x {"a":"}"} y)", R"({"a":"}"})"},
        ExtractCase{"EscapedQuoteInsideAString", R"({"a":"say \"}\" now"} tail)", R"({"a":"say \"}\" now"})"},
        ExtractCase{"EscapedBackslashEndsBeforeTheQuote", R"({"a":"\\"} tail)", R"({"a":"\\"})"},
        ExtractCase{"BareArrayWithoutObject", "[1, 2, 3]", "[1, 2, 3]"},
        ExtractCase{"ArrayOfObjectsGivesTheFirstObject", R"([{"a":1},{"b":2}])", R"({"a":1})"},
        ExtractCase{"MissingClosingBraceGivesTheWholeText", "result: {\"a\":1", "result: {\"a\":1"},
        // The scan starts at that brace, so the quote after it opens a string and nothing balances.
        ExtractCase{"FirstBraceEvenInsideProseQuotes", R"(use "{" then {"a":1})", R"(use "{" then {"a":1})"},
        ExtractCase{"NoBraceAtAll", "  just words ", "just words"},
        ExtractCase{"Empty", "", ""},
        ExtractCase{"NonAsciiInside", "结果：{\"标题\":\"中文}\"}。", "{\"标题\":\"中文}\"}"}),
    [](const ::testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

// The fence is removed before parsing, so only the inner object reaches the JSON parser.
TEST_F(ChatServiceTest, ChatJsonReadsTheObjectInsideAFence) {
    service.enqueue(chat_reply("```json\n{\"items\":[{\"id\":1}]}\n```"));
    const auto value = chat_json(client(), "s", "u");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, nlohmann::json::parse(R"({"items":[{"id":1}]})"));
}

TEST_F(ChatServiceTest, ChatJsonGivesValuesOfAnyKind) {
    // Each literal is copied into a std::string for chat_reply and json::parse; none holds a
    // brace, so extract_json hands the whole trimmed text to the parser.
    for (const std::string content : {"[1,2]", "\"text\"", "42", "true", "null"}) {
        service.enqueue(chat_reply(content));
        const auto value = chat_json(client(), "s", "u");
        ASSERT_TRUE(value.ok()) << content << ": " << value.error();
        EXPECT_EQ(*value, nlohmann::json::parse(content));
    }
}

// The unclosed brace makes extract_json return the whole reply, which then fails to parse; the
// error text is the prefix, the parser's description, a full-width comma and the quoted reply.
TEST_F(ChatServiceTest, ChatJsonFailureQuotesTheWholeReply) {
    service.enqueue(chat_reply("答：{\"a\":1"));
    const auto value = chat_json(client(), "s", "u");
    ASSERT_FALSE(value.ok());
    const std::string& text = value.error();
    ASSERT_TRUE(text.starts_with("JSON 解析失败: ")) << text;
    EXPECT_TRUE(text.ends_with("，原文：答：{\"a\":1")) << text;
    // Being longer than the prefix plus quote alone proves the parser's description is not empty.
    EXPECT_GT(text.size(), std::string("JSON 解析失败: ，原文：答：{\"a\":1").size()) << "a description is included";
}

// The reply is 401 characters: a brace and 400 wide characters of three UTF-8 bytes each. The
// quote keeps the first 300 characters (brace plus 299) and then an ellipsis, so the cut is by
// character and never splits a multi-byte sequence.
TEST_F(ChatServiceTest, ChatJsonFailureQuotesAtMost300Characters) {
    std::string reply = "{";
    for (int i = 0; i < 400; ++i) reply += "字";
    service.enqueue(chat_reply(reply));
    const auto value = chat_json(client(), "s", "u");
    ASSERT_FALSE(value.ok());
    std::string quoted = "{";
    for (int i = 0; i < 299; ++i) quoted += "字";
    EXPECT_TRUE(value.error().ends_with("，原文：" + quoted + "…")) << value.error();
}

// 129 nested empty arrays are refused with the ordinary parse-failure prefix instead of being
// parsed.
TEST_F(ChatServiceTest, ChatJsonFailsOnTooDeepNesting) {
    service.enqueue(chat_reply(std::string(129, '[') + std::string(129, ']')));
    const auto value = chat_json(client(), "s", "u");
    ASSERT_FALSE(value.ok());
    EXPECT_TRUE(value.error().starts_with("JSON 解析失败: ")) << value.error();
}

// A 401 from chat_completion comes back word for word, without the JSON prefix, since parsing
// never starts.
TEST_F(ChatServiceTest, ChatJsonPassesClientErrorsUnchanged) {
    service.enqueue(error_reply(401, "no"));
    const auto value = chat_json(client(), "s", "u");
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), "HTTP 401 Unauthorized: no");
}

}  // namespace
}  // namespace korvane::testing
