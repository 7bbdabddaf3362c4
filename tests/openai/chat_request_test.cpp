// What goes on the wire: the URL, the headers and the exact body bytes; and what never does.

#include <gtest/gtest.h>

#include "chat_test_support.hpp"

namespace korvane::testing {
namespace {

using openai::build_ai_client;
using openai::chat_completion;

// With nothing queued, the fake service answers with the content ok. The expected body is compact
// JSON with keys in sorted order, so content precedes role and messages precedes model; non-ASCII
// text goes out as raw UTF-8, while the quote and newline are escaped.
TEST_F(ChatServiceTest, SendsOnePostWithBearerKeyJsonTypeAndCompactBody) {
    const auto result = chat_completion(client(), "你是助手", "说 \"hi\"\n");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, "ok");

    const auto requests = service.requests();
    // A successful first attempt means no retries, so exactly one request is recorded.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-test-key");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].body,
              R"({"messages":[{"content":"你是助手","role":"system"},{"content":"说 \"hi\"\n","role":"user"}],)"
              R"("model":"m","temperature":0.3})");
}

// build_ai_client keeps the blanks around both the key and the model.
TEST_F(ChatServiceTest, KeyAndModelAreSentExactlyAsConfigured) {
    auto configured = build_ai_client(service.base_url(), " sk-1 ", " 模型 ", sleeper);
    ASSERT_TRUE(chat_completion(configured, "s", "u").ok());
    const auto request = service.requests().at(0);
    // cpp-httplib drops the blanks around a header value, so the key's own blank is only seen inside.
    EXPECT_EQ(request.header("authorization"), "Bearer  sk-1");
    // Inside the JSON body, the model's blanks survive intact.
    EXPECT_NE(request.body.find(R"("model":" 模型 ")"), std::string::npos);
}

// Every trailing slash is stripped, so all three suffixes give the same base URL and the same
// request target.
TEST_F(ChatServiceTest, TrailingSlashesOfTheBaseUrlAreAllRemoved) {
    for (const std::string suffix : {"", "/", "///"}) {
        auto configured = build_ai_client(service.base_url() + suffix, "k", "m", sleeper);
        EXPECT_EQ(configured.base_url, service.base_url()) << suffix;
        ASSERT_TRUE(chat_completion(configured, "s", "u").ok()) << suffix;
        EXPECT_EQ(service.requests().back().target, "/v1/chat/completions") << suffix;
    }
}

// Only slashes are stripped: the trailing blank stays a path segment and goes out percent-encoded
// as %20.
TEST_F(ChatServiceTest, BlankAtTheEndOfTheBaseUrlStaysInThePath) {
    auto configured = build_ai_client(service.base_url() + "/ ", "k", "m", sleeper);
    EXPECT_EQ(configured.base_url, service.base_url() + "/ ");
    ASSERT_TRUE(chat_completion(configured, "s", "u").ok());
    EXPECT_EQ(service.requests().at(0).target, "/v1/%20/chat/completions");
}

// Two 503 replies are retried and the default answer succeeds on the third attempt; all three
// bodies must match byte for byte.
TEST_F(ChatServiceTest, EveryAttemptSendsTheSameBytes) {
    service.enqueue(error_reply(503, "busy"));
    service.enqueue(error_reply(503, "busy"));
    ASSERT_TRUE(chat_completion(client(), "系统", "用户").ok());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[2].body, requests[0].body);
}

// The bases are empty, schemeless, ftp and a bare path. Each fails before any request is made, yet
// is still classed as a network error and runs the full 2, 4, 8 second wait schedule. A fresh
// sleeper per base keeps each call's waits apart.
TEST_F(ChatServiceTest, UrlsThatAreNotAbsoluteHttpFailAsNetworkErrorsWithoutAnyRequest) {
    const std::string host_and_port = service.base_url().substr(std::string("http://").size());
    for (const std::string& base : {std::string(), host_and_port, "ftp://" + host_and_port, std::string("/v1")}) {
        RecordingSleeper waits;
        auto configured = build_ai_client(base, "k", "m", waits);
        const auto result = chat_completion(configured, "s", "u");
        ASSERT_FALSE(result.ok()) << base;
        EXPECT_TRUE(result.error().starts_with("网络错误: ")) << result.error();
        EXPECT_EQ(waits.waits(), (std::vector<double>{2, 4, 8})) << base;
    }
    // Zero recorded requests shows that none of the bad bases reached the service.
    EXPECT_EQ(service.request_count(), 0u);
}

// Keys holding CR LF, a lone LF, NUL, DEL or another control byte are refused before sending, and
// the error must not echo them; the NUL key needs an explicit length of 8 because a literal stops
// at its first NUL.
TEST_F(ChatServiceTest, KeyThatCannotBeAHeaderValueIsNeverSent) {
    for (const std::string& key : {std::string("sk-abc\r\nx-injected: 1"), std::string("sk-abc\nx"),
                                  std::string("sk-abc\0x", 8), std::string("sk-abc\x7f"), std::string("sk-abc\x01")}) {
        RecordingSleeper waits;
        auto configured = build_ai_client(service.base_url(), key, "m", waits);
        const auto result = chat_completion(configured, "s", "u");
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().starts_with("网络错误: ")) << result.error();
        EXPECT_EQ(result.error().find("sk-abc"), std::string::npos) << result.error();
        EXPECT_EQ(waits.waits(), (std::vector<double>{2, 4, 8}));
    }
    EXPECT_EQ(service.request_count(), 0u);
}

// Tab and bytes above 0x7F pass the key check, so the refusal covers only the other control bytes.
TEST_F(ChatServiceTest, TabsAndNonAsciiBytesAreAllowedInTheKey) {
    ASSERT_TRUE(chat_completion(client("sk\tkey\xC3\xA9"), "s", "u").ok());
    EXPECT_EQ(service.request_count(), 1u);
}

// Four failure paths are gathered: a 401, a 200 with a non-JSON body, a reply with broken JSON,
// and a refused connection. None of their texts may include the key or the Bearer scheme.
TEST_F(ChatServiceTest, NoErrorTextContainsTheKey) {
    const std::string key = "sk-secret-0123456789";
    service.enqueue(error_reply(401, "invalid key"));
    // A 2xx whose body is not JSON gives the response-parse failure, not an HTTP error.
    service.enqueue(error_reply(200, "not json"));
    service.enqueue(chat_reply("{broken"));
    const auto unauthorized = chat_completion(client(key), "s", "u");
    const auto unparsable = chat_completion(client(key), "s", "u");
    const auto not_json = openai::chat_json(client(key), "s", "u");

    std::string closed_base;
    {
        // This service is destroyed at the end of the block, so its base URL is expected to refuse
        // connections.
        FakeChatService gone;
        closed_base = gone.base_url();
    }
    auto unreachable = build_ai_client(closed_base, key, "m", sleeper);
    const auto network = chat_completion(unreachable, "s", "u");

    for (const std::string& text :
         {unauthorized.error(), unparsable.error(), not_json.error(), network.error()}) {
        EXPECT_EQ(text.find("sk-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("Bearer"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace korvane::testing
