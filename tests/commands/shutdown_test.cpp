// Quitting: the writes already taken (queued commands, a clipboard store under way) are finished
// before the process may end, nothing new is taken meanwhile, and a wait that runs out says what it
// gave up.

#include <future>
#include <thread>
#include <vector>

#include "commands/command_fixture.hpp"
#include "lib/shutdown.hpp"
#include "tasks/clipboard_loop.hpp"

namespace korvane::testing {
namespace {

constexpr auto kAnswerLimit = std::chrono::seconds(60);

class ShutdownTest : public CommandTest {
protected:
    ShutdownTest() { app.shutdown = &shutdown; }
    // The writer lets go of a pass just after it answers: its thread ends before the Shutdown goes.
    ~ShutdownTest() override { dispatcher.reset(); }


    // A clipboard capture pass on a thread of its own, with the program's handle.
    std::jthread capture(const std::string& copied) {
        clipboard.set(copied);
        App handle = core_app();
        handle.shutdown = &shutdown;
        return std::jthread([handle] {
            ClipboardLoop loop(handle);
            loop.run_cycle(std::stop_token{});
        });
    }

    void wait_for_unfinished(const std::vector<std::string>& expected) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
        while (shutdown.unfinished() != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_EQ(shutdown.unfinished(), expected);
    }

    static bool ready(std::future<Outcome>& pending) {
        return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    Shutdown shutdown;
};

TEST_F(ShutdownTest, TheWritesAlreadyTakenAreDoneBeforeTheEndAndNothingNewIsTaken) {
    std::future<Outcome> slow, queued;
    std::future<bool> finished;
    std::jthread capturing;
    {
        // The shared connection is held: every write taken stands still, as behind a slow one.
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        capturing = capture("copied just before quitting");
        wait_for_unfinished({"clipboard capture"});
        slow = start("add_entry", {{"content", "the slow note"}});
        queued = start("add_entry", {{"content", "the note queued behind it"}});
        finished = std::async(std::launch::async, [this] { return finish_accepted_work(shutdown, kAnswerLimit); });
        while (!shutdown.ending()) std::this_thread::yield();

        const std::vector<std::pair<std::string, Json>> refused = {
            {"add_entry", {{"content", "too late"}}},
            {"update_entry", {{"id", 1}, {"title", "t"}, {"category", "其他"}, {"tags", "[]"}}},
            {"search", {{"query", "note"}}},
            {"ai_search_terms", {{"query", "note"}}},
            {"get_window_state", Json::object()},
            {"get_settings", Json::object()},
        };
        for (const auto& [name, args] : refused) {
            auto answer = start(name, args);
            ASSERT_TRUE(ready(answer)) << name << " was taken";
            const Outcome outcome = answer.get();
            EXPECT_FALSE(outcome.ok) << name;
            EXPECT_EQ(outcome.text, kEndingText) << name;
        }
        EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the end did not wait for the writes taken";
    }
    ASSERT_TRUE(finished.get());
    // Everything taken was stored and answered by the time the end came.
    ASSERT_TRUE(ready(slow) && ready(queued));
    EXPECT_TRUE(slow.get().ok);
    EXPECT_TRUE(queued.get().ok);
    EXPECT_EQ(query_text("SELECT group_concat(raw_content, '|') FROM "
                         "(SELECT raw_content FROM entries ORDER BY raw_content)"),
              "copied just before quitting|the note queued behind it|the slow note");
    capturing.join();

    // A copy made after the end began is not stored.
    capture("copied after quitting").join();
    EXPECT_EQ(query_int("SELECT count(*) FROM entries"), 3);
}

TEST_F(ShutdownTest, AWaitThatRunsOutLogsOneLineNamingWhatWasGivenUp) {
    const LogCapture log;
    std::future<Outcome> first, second;
    std::jthread capturing;
    {
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        capturing = capture("a copy");
        wait_for_unfinished({"clipboard capture"});
        first = start("add_entry", {{"content", "one"}});
        second = start("add_entry", {{"content", "two"}});
        EXPECT_FALSE(finish_accepted_work(shutdown, std::chrono::milliseconds(50)));
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib|warning|quitting without the writes still unfinished "
                                                    "after 50 ms: clipboard capture, add_entry (2)"});
    // Nothing ends the process here: the writes go on once the connection is free.
    ASSERT_EQ(first.wait_for(kAnswerLimit), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kAnswerLimit), std::future_status::ready);
}

TEST_F(ShutdownTest, AnEndWithNothingUnderWayReturnsAtOnceAndLogsNothing) {
    const LogCapture log;
    ok("add_entry", {{"content", "answered before quitting"}});
    EXPECT_TRUE(finish_accepted_work(shutdown, kAnswerLimit));
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace korvane::testing
