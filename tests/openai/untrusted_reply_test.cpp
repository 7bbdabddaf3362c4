// A reply is untrusted input: its size is bounded, what an error text shows of it is short and valid
// UTF-8, and it never shows the API key, even when the service quotes the key back.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat_test_support.hpp"
#include "util/utf8.hpp"

namespace korvane::testing {
namespace {

using openai::chat_completion;
using openai::chat_json;

// 200 × 2^20 = 209,715,200 bytes, far above the 8 MiB limit named in the expected error, so the
// reader must stop early instead of buffering the whole body.
constexpr std::size_t k200MB = std::size_t{200} << 20;
// Used as the client's API key in the redaction test, and then searched for in every error text.
constexpr std::string_view kKey = "sk-live-Abc123xyz";

// Steps one past each match, so overlapping matches count too. For example, occurrences("aaa",
// "aa") is 2.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(ChatServiceTest, AReplyOf200MegabytesIsEndedAtItsLimitAsAParseFailureWithoutRetry) {
    ScriptedReply huge = chat_reply("");
    // The body is only the opening of a content string and streamed_bytes is set to k200MB, so no
    // complete JSON value ever arrives.
    huge.body = R"({"choices":[{"message":{"content":")";
    huge.streamed_bytes = k200MB;
    service.enqueue(huge);

    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    // An oversized 2xx reply is reported under the parse-failure prefix with a fixed sentence, and
    // like any 2xx failure it gets one request and no waits.
    EXPECT_EQ(result.error(), "响应解析失败: the reply is larger than 8 MiB; its transfer was ended");
    EXPECT_EQ(service.request_count(), 1u);
    EXPECT_TRUE(sleeper.waits().empty());
}

TEST_F(ChatServiceTest, AnErrorBodyOf200MegabytesIsReadOnlyForItsExcerptAndStillRetried) {
    // Three 500 replies are queued, one for each attempt. The sleeper then records 2, 4 and 8, a
    // wait that doubles after each failure.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScriptedReply huge = error_reply(500, "");
        huge.streamed_bytes = k200MB;
        service.enqueue(huge);
    }
    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    // The excerpt is 300 characters followed by an ellipsis, so only that much of the 200 MiB
    // error body needs reading.
    EXPECT_EQ(result.error(), "HTTP 500 Internal Server Error: " + std::string(300, 'x') + "…");
    EXPECT_EQ(service.request_count(), 3u);
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2, 4, 8}));
}

TEST_F(ChatServiceTest, ErrorTextsQuotingTheReplyAreShortAndValidUtf8) {
    struct Case {
        const char* name;
        std::string body;
    };
    // Each body is a 2xx reply that fails to parse. The parser's message may quote the bad bytes,
    // so the error must stay valid UTF-8 and short.
    const std::vector<Case> cases = {
        // The parser quotes the token it stopped in: here the whole unterminated text.
        {"unterminated string of 5 MB", R"({"choices":")" + std::string(std::size_t{5} << 20, 'a')},
        {"invalid UTF-8 in a string", "{\"choices\":[{\"message\":{\"content\":\"a\xFF\xFE\"}}]}"},
        {"invalid UTF-8 outside strings", "\xC3\x28\xFF not json"},
        {"a cut multi-byte character", "{\"choices\":\"\xE9\x94"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply reply = chat_reply("");
        reply.body = c.body;
        service.enqueue(reply);
        const auto result = chat_completion(client(), "s", "u");
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().starts_with("响应解析失败: ")) << result.error();
        EXPECT_TRUE(is_valid_utf8(result.error()));
        // 301 is a 300-code-point excerpt plus one for the ellipsis. It is counted in code points,
        // so each Chinese character of the prefix counts once.
        EXPECT_LE(count_code_points(result.error()), count_code_points("响应解析失败: ") + 301);
    }
}

TEST_F(ChatServiceTest, TheApiKeyQuotedBackByTheServiceIsHiddenInEveryErrorText) {
    const std::string key(kKey);
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string expected;
    };
    // The 403 case places the key at character 290, where a 300-character excerpt would cut it.
    // The key is masked before cutting: 290 dots plus *** is 293 characters, under 300, so no
    // ellipsis follows.
    const std::vector<Case> cases = {
        {"401 quoting the key twice",
         error_reply(401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"(. Key )" + key + R"( is revoked"}})",
                     "application/json"),
         R"(HTTP 401 Unauthorized: {"error":{"message":"Incorrect API key provided: ***. Key *** is revoked"}})"},
        {"the key where the excerpt is cut", error_reply(403, std::string(290, '.') + key),
         "HTTP 403 Forbidden: " + std::string(290, '.') + "***"},
        {"a 2xx reply that is no JSON", chat_reply(""), ""},
    };
    // Cases are taken by value because the third one has its body set inside the loop.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected.empty()) c.reply.body = "\"bad key " + key;  // unterminated: the parser quotes it
        service.enqueue(c.reply);
        // client(key) sends this key, which is the text that each error must mask.
        const auto result = chat_completion(client(key), "s", "u");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(occurrences(result.error(), key), 0u) << result.error();
        if (!c.expected.empty()) {
            EXPECT_EQ(result.error(), c.expected);
        }
    }

    // A reply whose text holds no JSON is quoted as the original text.
    service.enqueue(chat_reply("here is your key " + key + " and no JSON"));
    // chat_json quotes the reply text after "原文：" when the reply holds no JSON, and the key must
    // be masked there as well.
    const auto json = chat_json(client(key), "s", "u");
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(occurrences(json.error(), key), 0u) << json.error();
    EXPECT_NE(json.error().find("原文：here is your key *** and no JSON"), std::string::npos) << json.error();
}

}  // namespace
}  // namespace korvane::testing
