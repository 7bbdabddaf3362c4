// Which failures are tried again, the waits between attempts, and the text a failed call gives.

#include <chrono>

#include <gtest/gtest.h>

#include "chat_test_support.hpp"

namespace korvane::testing {
namespace {

using openai::chat_completion;
using namespace std::chrono_literals;

// One attempt script: replies are queued in order, one per request. waits holds the seconds the
// sleeper should record, and attempts holds the number of requests the service should see.
struct RetryCase {
    const char* name;
    std::vector<ScriptedReply> replies;
    // The value of a successful call, or the start of the error text (the whole text when
    // `whole_error` is set).
    std::string expected;
    bool succeeds;
    bool whole_error;
    std::vector<double> waits;
    std::size_t attempts;
};

// Mixing the fixture with the parameter gives each row a fresh fake service and sleeper.
class RetryTable : public ChatServiceTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTable, AttemptsWaitsAndResult) {
    const RetryCase& c = GetParam();
    for (const ScriptedReply& reply : c.replies) service.enqueue(reply);

    const auto result = chat_completion(client(), "s", "u");

    if (c.succeeds) {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, c.expected);
    } else {
        // The streamed *result is evaluated only when the assertion fails, that is when result
        // holds a value, so the dereference is valid there.
        ASSERT_FALSE(result.ok()) << *result;
        if (c.whole_error) {
            EXPECT_EQ(result.error(), c.expected);
        } else {
            EXPECT_TRUE(result.error().starts_with(c.expected)) << result.error();
            EXPECT_GT(result.error().size(), c.expected.size()) << "a description follows the prefix";
        }
    }
    // The sleeper records without sleeping, so the waits are compared exactly and the test stays
    // fast.
    EXPECT_EQ(sleeper.waits(), c.waits);
    EXPECT_EQ(service.request_count(), c.attempts);
}

// A connection closed with no response at all; the table treats it as a retried network error.
ScriptedReply closed_without_answer() {
    ScriptedReply reply;
    reply.close_without_answer = true;
    return reply;
}

// Truncates the body after the given number of bytes. The table shows this as a parse failure on a
// 2xx and as an empty excerpt on an error status.
ScriptedReply cut_after(ScriptedReply reply, std::size_t bytes) {
    reply.cut_body_after = bytes;
    return reply;
}

// 429, 5xx and the unknown 599 are retried for three attempts, with waits of 2, 4 and 8 seconds,
// and the last reply's body is quoted. 301, 401, 404 and 418 fail at once, and the redirect is not
// followed. 201 and 299 succeed like 200, and a 2xx that cannot be parsed is not retried.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RetryTable,
    ::testing::Values(
        RetryCase{"Unauthorized", {error_reply(401, "bad key")}, "HTTP 401 Unauthorized: bad key", false, true, {}, 1},
        RetryCase{"TooManyRequestsThrice",
                  {error_reply(429, "slow 1"), error_reply(429, "slow 2"), error_reply(429, "slow 3")},
                  "HTTP 429 Too Many Requests: slow 3", false, true, {2, 4, 8}, 3},
        RetryCase{"UnavailableThenOk", {error_reply(503, "busy"), chat_reply("hello")}, "hello", true, false, {2}, 2},
        RetryCase{"ServerErrorsThenOk",
                  {error_reply(500, "a"), error_reply(502, "b"), chat_reply("third")}, "third", true, false, {2, 4}, 3},
        RetryCase{"UnknownStatusIsRetried",
                  {error_reply(599, "x"), error_reply(599, "y"), error_reply(599, "z")},
                  "HTTP 599 <unknown status code>: z", false, true, {2, 4, 8}, 3},
        RetryCase{"RedirectIsNotFollowed", {error_reply(301, "moved")}, "HTTP 301 Moved Permanently: moved", false,
                  true, {}, 1},
        RetryCase{"NotFound", {error_reply(404, "")}, "HTTP 404 Not Found: ", false, true, {}, 1},
        RetryCase{"Teapot", {error_reply(418, "tea")}, "HTTP 418 I'm a teapot: tea", false, true, {}, 1},
        RetryCase{"NonJson2xxIsNotRetried", {error_reply(200, "not json", "application/json")}, "响应解析失败: ", false,
                  false, {}, 1},
        RetryCase{"Created", {[] {
                                  // An immediately invoked lambda, since the brace list needs a
                                  // single expression; only the status changes, so the body still
                                  // parses as a chat answer.
                                  auto reply = chat_reply("made");
                                  reply.status = 201;
                                  return reply;
                              }()},
                  "made", true, false, {}, 1},
        RetryCase{"Status299", {[] {
                                    auto reply = chat_reply("edge");
                                    // 299 is the top of the 2xx range and must still count as
                                    // success.
                                    reply.status = 299;
                                    return reply;
                                }()},
                  "edge", true, false, {}, 1},
        RetryCase{"ClosedWithoutAnswerThrice",
                  {closed_without_answer(), closed_without_answer(), closed_without_answer()}, "网络错误: ", false,
                  false, {2, 4, 8}, 3},
        RetryCase{"ClosedWithoutAnswerThenOk", {closed_without_answer(), chat_reply("fine")}, "fine", true, false, {2},
                  2},
        RetryCase{"TruncatedSuccessBodyIsNotRetried", {cut_after(chat_reply("hello"), 10)}, "响应解析失败: ", false,
                  false, {}, 1},
        RetryCase{"TruncatedErrorBodyGivesEmptyExcerptAndIsRetried",
                  {cut_after(error_reply(503, "half of it"), 4), cut_after(error_reply(503, "half of it"), 4),
                   cut_after(error_reply(503, "half of it"), 4)},
                  "HTTP 503 Service Unavailable: ", false, true, {2, 4, 8}, 3}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

// The service is destroyed first, so connecting is expected to be refused; a refused connection is
// retried like other network errors.
TEST_F(ChatServiceTest, RefusedConnectionIsANetworkErrorAfterThreeAttempts) {
    std::string closed_base;
    {
        FakeChatService gone;
        closed_base = gone.base_url();
    }
    auto unreachable = openai::build_ai_client(closed_base, "k", "m", sleeper);
    const auto result = chat_completion(unreachable, "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("网络错误: ")) << result.error();
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2, 4, 8}));
}

// The first reply waits 4 s against a 1 s time-out, so that attempt is dropped as a network error,
// one 2 s wait is recorded, and the second reply is used.
TEST_F(ChatServiceTest, AnswerLaterThanTheTimeOutIsANetworkErrorAndIsRetried) {
    ScriptedReply late = chat_reply("too late");
    late.delay = 4s;
    service.enqueue(late);
    service.enqueue(chat_reply("in time"));
    auto impatient = client();
    // Overrides the fixture's 10 s so the time-out fires well before the 4 s delay.
    impatient.request_timeout = 1s;

    const auto started = std::chrono::steady_clock::now();
    const auto result = chat_completion(impatient, "s", "u");
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, "in time");
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2}));
    // 3.5 s leaves a margin over the 1 s time-out, yet stays below the 4 s that waiting out the
    // first reply would take.
    EXPECT_LT(took, 3500ms) << "the first attempt should have been given up after about 1 s";
}

// All three replies wait 3 s, so every attempt times out and the network error comes after the
// full wait schedule.
TEST_F(ChatServiceTest, EveryAnswerLaterThanTheTimeOutGivesTheNetworkError) {
    for (int i = 0; i < 3; ++i) {
        ScriptedReply late = chat_reply("too late");
        late.delay = 3s;
        service.enqueue(late);
    }
    auto impatient = client();
    impatient.request_timeout = 1s;
    const auto result = chat_completion(impatient, "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("网络错误: ")) << result.error();
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2, 4, 8}));
}

// The status and the first 10 body bytes arrive, then the body stalls. A time-out while reading a
// 2xx body counts as a parse failure and is not retried.
TEST_F(ChatServiceTest, SuccessBodyStallingPastTheTimeOutIsAParseFailureWithoutRetry) {
    ScriptedReply stalling = cut_after(chat_reply("hello"), 10);
    stalling.stall = 4s;
    service.enqueue(stalling);
    auto impatient = client();
    impatient.request_timeout = 1s;
    const auto result = chat_completion(impatient, "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("响应解析失败: ")) << result.error();
    EXPECT_TRUE(sleeper.waits().empty());
    EXPECT_EQ(service.request_count(), 1u);
}

// A stall after 3 bytes of a 502 body leaves an empty excerpt, and since 502 is retriable, all
// three attempts and waits take place.
TEST_F(ChatServiceTest, ErrorBodyStallingPastTheTimeOutGivesAnEmptyExcerptAndIsRetried) {
    for (int i = 0; i < 3; ++i) {
        ScriptedReply stalling = cut_after(error_reply(502, "gateway trouble"), 3);
        stalling.stall = 4s;
        service.enqueue(stalling);
    }
    auto impatient = client();
    impatient.request_timeout = 1s;
    const auto result = chat_completion(impatient, "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP 502 Bad Gateway: ");
    EXPECT_EQ(sleeper.waits(), (std::vector<double>{2, 4, 8}));
}

}  // namespace
}  // namespace korvane::testing
