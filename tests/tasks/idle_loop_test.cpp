#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "support/fake_chat_service.hpp"
#include "tasks/chat_replies.hpp"
#include "tasks/idle_loop.hpp"
#include "tasks/task_fixture.hpp"

namespace korvane::testing {
namespace {

using namespace std::chrono;

class IdleCleanUp : public TaskFixture {
protected:
    IdleCleanUp() {
        change_settings([&](Settings& s) {
            s.api_key = "sk-test";
            s.base_url = service.base_url();
            s.idle_threshold_min = 5;
        });
        idle_time.milliseconds = 600'000;
        service.set_default_reply(clean_up_replies());
    }
    FakeChatService service;
};

TEST_F(IdleCleanUp, FillsTitleCategoryAndTagsOfTheOldestPendingEntries) {
    LogCapture log;
    const auto first = add_entry("第一条", at(2025, 3, 10, 8, 0));
    add_entry("second", at(2025, 3, 10, 8, 1));
    IdleLoop(app()).run_pass();

    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_EQ(user_text_of(service.requests()[0]),
              R"([{"id":)" + std::to_string(first) + R"(,"text":"第一条"},{"id":)" + std::to_string(first + 1) +
                  R"(,"text":"second"}])");
    const std::string where = " FROM entries WHERE id = " + std::to_string(first);
    EXPECT_EQ(query_text("SELECT clean_content" + where), "整理：第一条");
    EXPECT_EQ(query_text("SELECT title" + where), "标题" + std::to_string(first));
    EXPECT_EQ(query_text("SELECT category" + where), "代码");
    EXPECT_EQ(query_text("SELECT tags" + where), R"(["标签","t)" + std::to_string(first) + R"("])");
    EXPECT_EQ(query_int("SELECT count(*) FROM entries WHERE processed = 1"), 2);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::tasks|info|空闲预处理完成 2/2 条"});
    EXPECT_FALSE(state->idle_running.load());
}

TEST_F(IdleCleanUp, StartsOnlyOnceTheUserHasBeenIdleForTheThreshold) {
    add_entry("text", at(2025, 3, 10, 8));
    constexpr std::uint64_t kOverflowing = std::numeric_limits<std::uint64_t>::max() / 60 + 1;
    struct Case {
        std::uint64_t threshold_min;
        std::optional<std::uint64_t> idle_ms;
        bool runs;
    };
    for (const Case c : {Case{5, 299'999, false}, Case{5, 300'000, true}, Case{0, 0, true},
                         Case{0, std::nullopt, true}, Case{5, std::nullopt, false},
                         Case{kOverflowing, std::numeric_limits<std::uint64_t>::max(), false}}) {
        SCOPED_TRACE(::testing::Message() << c.threshold_min << " min, idle " << c.idle_ms.value_or(0) << " ms");
        execute("UPDATE entries SET processed = 0");
        change_settings([&](Settings& s) { s.idle_threshold_min = c.threshold_min; });
        idle_time.milliseconds = c.idle_ms;
        const std::size_t before = service.request_count();
        IdleLoop(app()).run_pass();
        EXPECT_EQ(service.request_count() - before, c.runs ? 1u : 0u);
    }
}

TEST_F(IdleCleanUp, NothingIsSentOrLoggedWithoutAKeyOrWithoutPendingEntries) {
    LogCapture log;
    IdleLoop(app()).run_pass();  // nothing pending
    add_entry("text", at(2025, 3, 10, 8));
    change_settings([](Settings& s) { s.api_key = " \u3000\t"; });
    IdleLoop(app()).run_pass();
    EXPECT_EQ(service.request_count(), 0u);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(state->idle_running.load());
}

TEST_F(IdleCleanUp, APassRunningElsewhereKeepsThisOneOut) {
    add_entry("text", at(2025, 3, 10, 8));
    state->idle_running = true;
    IdleLoop(app()).run_pass();
    EXPECT_EQ(service.request_count(), 0u);
    EXPECT_TRUE(state->idle_running.load());
}

TEST_F(IdleCleanUp, AReplyCoveringPartOfTheBatchLeavesTheRestFirstInLine) {
    LogCapture log;
    for (int i = 0; i < 23; ++i) add_entry("entry " + std::to_string(i), at(2025, 3, 10, 8, i));
    service.set_default_reply(clean_up_replies(18));
    IdleLoop(app()).run_pass();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::tasks|info|空闲预处理完成 18/20 条"});

    service.set_default_reply(clean_up_replies());
    IdleLoop(app()).run_pass();
    const auto items = nlohmann::json::parse(user_text_of(service.requests()[1]));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].at("text"), "entry 18");
    EXPECT_EQ(items[1].at("text"), "entry 19");
    EXPECT_EQ(items[2].at("text"), "entry 20");
}

TEST_F(IdleCleanUp, AFailingServiceWarnsAndChangesNoEntry) {
    LogCapture log;
    add_entry("text", at(2025, 3, 10, 8));
    service.enqueue(error_reply(401, "bad key"));
    IdleLoop(app()).run_pass();
    for (int i = 0; i < 3; ++i) service.enqueue(error_reply(503, "busy"));
    IdleLoop(app()).run_pass();

    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "korvane_lib::tasks|warning|空闲预处理失败: HTTP 401 Unauthorized: bad key",
                               "korvane_lib::tasks|warning|空闲预处理失败: HTTP 503 Service Unavailable: busy"}));
    // The retry waits of the second pass go through the handle's sleeper.
    EXPECT_EQ(sleeper.waits(), (std::vector<milliseconds>{seconds(2), seconds(4), seconds(8)}));
    EXPECT_EQ(query_int("SELECT count(*) FROM entries WHERE processed = 1"), 0);
    EXPECT_FALSE(state->idle_running.load());
}

TEST_F(IdleCleanUp, AnEntryTheServiceAlwaysRefusesIsNarrowedDownAndPassedOverSoTheOthersGetCleaned) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 21; ++i) {
        ids.push_back(add_entry(i == 2 ? "far too long" : "entry " + std::to_string(i), at(2025, 3, 10, 8, i)));
    }
    const std::int64_t refused = ids[2];
    const auto answer_unless_refused = [](const RecordedRequest& request) {
        if (user_text_of(request).find("far too long") != std::string::npos) {
            return error_reply(400, "context length exceeded");
        }
        return clean_up_replies()(request);
    };
    service.set_default_reply(answer_unless_refused);
    LogCapture log;
    IdleLoop loop(app());
    std::vector<std::size_t> batch_sizes;
    for (int pass = 0; pass < 20; ++pass) {
        const std::size_t before = service.request_count();
        loop.run_pass();
        if (service.request_count() == before) break;
        batch_sizes.push_back(nlohmann::json::parse(user_text_of(service.requests().back())).size());
    }

    // Halves of the failed batch, down to the refused entry alone three times; then the rest.
    EXPECT_EQ(batch_sizes, (std::vector<std::size_t>{20, 10, 5, 2, 3, 1, 1, 1, 2, 5, 10, 1}));
    EXPECT_EQ(query_int("SELECT count(*) FROM entries WHERE processed = 1"), 20);
    EXPECT_EQ(query_int("SELECT processed FROM entries WHERE id = " + std::to_string(refused)), 0);
    EXPECT_EQ(loop.passed_over(), std::set<std::int64_t>{refused});
    const std::string failed = "korvane_lib::tasks|warning|空闲预处理失败: HTTP 400 Bad Request: context length exceeded";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               failed,
                               "korvane_lib::tasks|info|idle clean-up resumed after 3 failures",
                               "korvane_lib::tasks|info|空闲预处理完成 2/2 条",
                               failed,
                               "korvane_lib::tasks|warning|entry " + std::to_string(refused) +
                                   " failed clean-up alone 3 times: passed over until the program restarts",
                               "korvane_lib::tasks|info|idle clean-up resumed after 4 failures",
                               "korvane_lib::tasks|info|空闲预处理完成 2/2 条",
                               "korvane_lib::tasks|info|空闲预处理完成 5/5 条",
                               "korvane_lib::tasks|info|空闲预处理完成 10/10 条",
                               "korvane_lib::tasks|info|空闲预处理完成 1/1 条"}));

    // After a restart it is offered again.
    IdleLoop(app()).run_pass();
    EXPECT_EQ(user_text_of(service.requests().back()),
              R"([{"id":)" + std::to_string(refused) + R"(,"text":"far too long"}])");
}

TEST_F(IdleCleanUp, AServiceThatIsDownOrRefusesTheKeyBlamesNoEntry) {
    for (int i = 0; i < 25; ++i) add_entry("entry " + std::to_string(i), at(2025, 3, 10, 8, i));
    service.set_default_reply([](const RecordedRequest&) { return error_reply(401, "bad key"); });
    LogCapture log;
    IdleLoop loop(app());
    for (int pass = 0; pass < 6; ++pass) loop.run_pass();

    ASSERT_EQ(service.request_count(), 6u);
    for (const RecordedRequest& request : service.requests()) {
        EXPECT_EQ(user_text_of(request), user_text_of(service.requests()[0]));  // the same 20, whole
    }
    EXPECT_TRUE(loop.passed_over().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "korvane_lib::tasks|warning|空闲预处理失败: HTTP 401 Unauthorized: bad key"});
}

TEST_F(IdleCleanUp, WaitsTenSecondsBeforeEveryPass) {
    add_entry("text", at(2025, 3, 10, 8));
    sleeper.set_during_wait([&] { EXPECT_EQ(service.request_count(), 0u); });
    IdleLoop(app()).run_cycle(std::stop_token{});
    EXPECT_EQ(sleeper.waits(), std::vector<milliseconds>{seconds(10)});
    EXPECT_EQ(service.request_count(), 1u);
}

}  // namespace
}  // namespace korvane::testing
