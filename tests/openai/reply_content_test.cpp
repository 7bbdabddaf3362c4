// Reading a 2xx answer: the content text and every way a reply can lack one or not be JSON.

#include <string>

#include <gtest/gtest.h>

#include "chat_test_support.hpp"
#include "openai/strict_json.hpp"

namespace korvane::testing {
namespace {

using openai::chat_completion;

// Error text expected, as a prefix, for every body that parses as JSON but has no string at
// choices[0].message.content.
constexpr const char* kMissing = "响应中没有 content 字段";

// Builds depth opening brackets followed by as many closing ones. For example, nested_arrays(3) is
// "[[[]]]", a valid value nested three levels deep.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One table row: the body served with status 200, whether chat_completion should succeed, and the
// text the result is compared against.
struct ContentCase {
    const char* name;
    std::string body;
    bool succeeds;
    std::string expected;  // the content, or the start of the error text
};

// Combines the scripted service and sleeper of ChatServiceTest with gtest's parameter interface,
// so each ContentCase runs in a fresh fixture with an empty queue.
class ReplyContentTable : public ChatServiceTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ReplyContentTable, ContentOrError) {
    const ContentCase& c = GetParam();
    // error_reply is given status 200 and a JSON content type, so c.body is served as a successful
    // reply whatever it holds.
    service.enqueue(error_reply(200, c.body, "application/json"));
    const auto result = chat_completion(client(), "s", "u");
    if (c.succeeds) {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, c.expected);
    } else {
        ASSERT_FALSE(result.ok());
        // Failures are compared only by prefix, because a parse failure appends the parser's own
        // description after "响应解析失败: ".
        EXPECT_TRUE(result.error().starts_with(c.expected)) << result.error();
    }
    // Every 2xx outcome, including one that fails to parse, must end after a single request with
    // no wait: a 2xx body is never retried.
    EXPECT_TRUE(sleeper.waits().empty());
    EXPECT_EQ(service.request_count(), 1u);
}

// The last lambda turns each row's name into its test name, so names must be unique identifiers.
// In the nesting rows the outer object is level one. 127 nested arrays after "extra" make 128
// levels and pass, and 128 arrays make 129 and fail.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyContentTable,
    ::testing::Values(
        ContentCase{"EmptyContentIsASuccess", chat_reply_body(""), true, ""},
        ContentCase{"ContentIsNotTrimmed", chat_reply_body("  x \n"), true, "  x \n"},
        ContentCase{"MinimalReply", R"({"choices":[{"message":{"content":"yes"}}]})", true, "yes"},
        ContentCase{"WhiteSpaceAfterTheValue", R"({"choices":[{"message":{"content":"ws"}}]})" "\r\n\t ", true, "ws"},
        ContentCase{"OnlyTheFirstChoiceCounts",
                    R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})", true, "one"},
        ContentCase{"ContentNull", R"({"choices":[{"message":{"content":null}}]})", false, kMissing},
        ContentCase{"ContentNumber", R"({"choices":[{"message":{"content":5}}]})", false, kMissing},
        ContentCase{"ContentMissing", R"({"choices":[{"message":{"role":"assistant"}}]})", false, kMissing},
        ContentCase{"MessageMissing", R"({"choices":[{"index":0}]})", false, kMissing},
        ContentCase{"FirstChoiceNotAnObject", R"({"choices":["x"]})", false, kMissing},
        ContentCase{"ChoicesEmpty", R"({"choices":[]})", false, kMissing},
        ContentCase{"ChoicesMissing", R"({"error":{"message":"quota"}})", false, kMissing},
        ContentCase{"ChoicesAnObject", R"({"choices":{"0":{"message":{"content":"x"}}}})", false, kMissing},
        ContentCase{"ReplyAnArray", R"([{"choices":[]}])", false, kMissing},
        ContentCase{"NotJson", "not json", false, "响应解析失败: "},
        ContentCase{"EmptyBody", "", false, "响应解析失败: "},
        ContentCase{"TruncatedJson", R"({"choices":[{"message":{"content":"x"}})", false, "响应解析失败: "},
        ContentCase{"GarbageAfterTheValue", R"({"choices":[{"message":{"content":"x"}}]} x)", false, "响应解析失败: "},
        ContentCase{"TwoValues", R"({"choices":[]} {})", false, "响应解析失败: "},
        ContentCase{"NestingOf128Levels",
                    R"({"choices":[{"message":{"content":"deep"}}],"extra":)" + nested_arrays(127) + "}", true,
                    "deep"},
        ContentCase{"NestingOf129Levels",
                    R"({"choices":[{"message":{"content":"deep"}}],"extra":)" + nested_arrays(128) + "}", false,
                    "响应解析失败: "}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// An object counts as a level as well, so 127 arrays around {} make 128 levels and pass, while 128
// arrays around {} make 129 and fail.
TEST(StrictJson, NestingLimitIs128Levels) {
    EXPECT_TRUE(openai::parse_json_value(nested_arrays(128)).ok());
    EXPECT_FALSE(openai::parse_json_value(nested_arrays(129)).ok());
    EXPECT_TRUE(openai::parse_json_value(std::string(127, '[') + "{}" + std::string(127, ']')).ok());
    EXPECT_FALSE(openai::parse_json_value(std::string(128, '[') + "{}" + std::string(128, ']')).ok());
    // Far deeper than any stack allows for a recursive reader.
    const auto abyss = openai::parse_json_value(nested_arrays(100000));
    // 100000 levels must come back as an ordinary error, so the depth limit has to reject input
    // before nesting that deep is followed.
    ASSERT_FALSE(abyss.ok());
    EXPECT_FALSE(abyss.error().empty());
}

TEST(StrictJson, FailureDescriptionNamesTheProblemWithoutTheLibraryTag) {
    // One complete value followed by a second one is a parse error. The message keeps the parser's
    // "parse error" wording without the leading "[json.exception" tag.
    const auto result = openai::parse_json_value("{\"a\":1} 2");
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().starts_with("[json.exception")) << result.error();
    EXPECT_NE(result.error().find("parse error"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace korvane::testing
