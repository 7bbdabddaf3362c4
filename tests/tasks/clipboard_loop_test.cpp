#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "db/connection.hpp"
#include "tasks/clipboard_loop.hpp"
#include "tasks/task_fixture.hpp"

namespace korvane::testing {
namespace {

using namespace std::chrono;

class ClipboardCapture : public TaskFixture {
protected:
    // The raw texts of every entry, oldest first.
    std::vector<std::string> stored_texts() {
        const std::string joined = query_text(
            "SELECT coalesce(group_concat(raw_content, char(31)), '') FROM (SELECT raw_content FROM entries ORDER BY id)");
        std::vector<std::string> texts;
        for (std::size_t from = 0; from < joined.size();) {
            const std::size_t end = std::min(joined.find('\x1f', from), joined.size());
            texts.push_back(joined.substr(from, end - from));
            from = end + 1;
        }
        return texts;
    }
    // Waits (for real, bounded) until `done` holds, for a loop on its own thread.
    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = steady_clock::now() + seconds(20);
        while (!done()) {
            if (steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return true;
    }
};

// One clipboard content per pass, each pass on its own local date-time.
struct Step {
    std::optional<std::string> clipboard;
    LocalDateTime when;
};

TEST_F(ClipboardCapture, OffersOnlyTextThatDiffersFromTheLastOneKnown) {
    const auto day1 = at(2025, 3, 10, 9);
    const auto day2 = at(2025, 3, 11, 9);
    struct Case {
        const char* name;
        std::string dedup_scope;
        std::vector<Step> steps;
        std::vector<std::string> stored;  // raw texts, oldest first
    };
    const std::vector<Case> cases = {
        {"same text twice", "day", {{"A", day1}, {"A", day2}}, {"A"}},
        {"A B A on one day", "day", {{"A", day1}, {"B", day1}, {"A", day1}}, {"A", "B"}},
        {"A B A over midnight, per day", "day", {{"A", day1}, {"B", day1}, {"A", day2}}, {"A", "B", "A"}},
        {"A B A over midnight, all", "all", {{"A", day1}, {"B", day1}, {"A", day2}}, {"A", "B"}},
        {"upper-case ALL is per day", "ALL", {{"A", day1}, {"B", day1}, {"A", day2}}, {"A", "B", "A"}},
        {"blank-padded all is per day", " all ", {{"A", day1}, {"B", day1}, {"A", day2}}, {"A", "B", "A"}},
        {"an image between", "day", {{"A", day1}, {std::nullopt, day1}, {"A", day2}}, {"A"}},
        {"padding makes no new text", "day", {{"A", day1}, {"  A\n", day2}}, {"A"}},
        {"stored trimmed", "day", {{"\u3000 text \t\n", day1}}, {"text"}},
        {"white space only", "day", {{" \u3000\u2028\t", day1}, {"", day1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM entries");
        change_settings([&](Settings& s) { s.dedup_scope = c.dedup_scope; });
        ClipboardLoop loop(app());
        for (const Step& step : c.steps) {
            clipboard.set(step.clipboard);
            clock.set(step.when);
            loop.run_cycle(std::stop_token{});
        }
        EXPECT_EQ(stored_texts(), c.stored);
    }
}

TEST_F(ClipboardCapture, StoresEveryCopyReadAsItWasMadeAndOnlyTheLastOfAPassWhereTheClipboardIsPolled) {
    struct Case {
        const char* name;
        // Per pass, the copies made during its wait, in order (none: the clipboard was left alone).
        std::vector<std::vector<std::optional<std::string>>> copies;
        std::vector<std::string> stored_when_reported;  // raw texts, oldest first
        std::vector<std::string> stored_when_polled;
    };
    const std::vector<Case> cases = {
        {"left alone after the first copy", {{"A"}, {}, {}, {}}, {"A"}, {"A"}},
        {"two copies in one wait", {{"A"}, {"B", "C"}, {}}, {"A", "B", "C"}, {"A", "C"}},
        {"ten copies in one wait",
         {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {"10"}},
        {"the same text copied again", {{"A"}, {}, {"A"}, {}}, {"A"}, {"A"}},
        {"the same text twice in one wait", {{"A", "A"}, {}}, {"A"}, {"A"}},
        // The second A is offered again; the day's de-duplication refuses it.
        {"back and forth within one wait", {{"A"}, {"B", "A"}, {}}, {"A", "B"}, {"A"}},
        {"an image between two copies", {{"A", std::nullopt, "B"}, {}}, {"A", "B"}, {"B"}},
        {"an image, then left alone", {{"A"}, {std::nullopt}, {}, {"B"}}, {"A", "B"}, {"A", "B"}},
        {"white space, then a text", {{" "}, {}, {"B"}}, {"B"}, {"B"}},
    };
    for (const Case& c : cases) {
        for (const bool reported : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (reported ? ", copies reported" : ", read on every pass"));
            execute("DELETE FROM entries");
            clipboard.watch_changes(reported);
            clipboard.set("left over");
            if (CopyFeed* feed = clipboard.copy_feed()) feed->take();
            const int reads_before = clipboard.reads();
            ClipboardLoop loop(app());
            for (const auto& pass : c.copies) {
                for (const auto& copy : pass) clipboard.set(copy);
                loop.run_cycle(std::stop_token{});
            }
            // Where copies are reported the loop has them read already: it asks the desktop for nothing.
            const int reads = clipboard.reads() - reads_before;
            EXPECT_EQ(reads, reported ? 0 : int(c.copies.size()));
            EXPECT_EQ(stored_texts(), reported ? c.stored_when_reported : c.stored_when_polled);
        }
    }
    clipboard.watch_changes(true);
}

TEST_F(ClipboardCapture, ACopyEndsTheWaitAndIsStoredAtOnceInTheOrderCopied) {
    // A real wait of an hour: only the copies can end it.
    ThreadSleeper sleeper_for_real;
    App waiting{.state = state, .clock = clock, .sleeper = sleeper_for_real, .clipboard = clipboard,
                .idle_time = idle_time, .events = events, .main_window = &window, .folders = folders};
    change_settings([](Settings& s) { s.poll_interval_ms = 3'600'000; });
    CopyFeed& feed = *clipboard.copy_feed();
    feed.take();  // nothing left over to read at the first pass
    std::jthread loop([&](const std::stop_token& stop) { clipboard_loop(waiting, stop); });
    const std::vector<std::string> copies = {"first copy", "second copy", "third copy"};
    for (std::size_t i = 0; i < copies.size(); ++i) {
        clipboard.set(copies[i]);
        EXPECT_TRUE(eventually([&] { return stored_texts().size() > i; })) << "not stored: " << copies[i];
    }
    // Three at once, as from quick copying.
    for (const char* copy : {"fourth", "fifth", "sixth"}) clipboard.set(copy);
    EXPECT_TRUE(eventually([&] { return stored_texts().size() >= 6; }));
    EXPECT_EQ(stored_texts(),
              (std::vector<std::string>{"first copy", "second copy", "third copy", "fourth", "fifth", "sixth"}));
    loop.request_stop();
    feed.wakeup().raise();  // the stop is seen when the wait ends
}

TEST_F(ClipboardCapture, WaitsAtLeast200MsBeforeEachReadWithTheIntervalOfItsOwnPass) {
    clipboard.set("x");
    ClipboardLoop loop(app());
    for (const std::uint64_t poll_ms : {0u, 50u, 200u, 201u, 1500u}) {
        change_settings([&](Settings& s) { s.poll_interval_ms = poll_ms; });
        sleeper.clear();
        const int reads_before = clipboard.reads();
        // A change made during the wait belongs to the next pass.
        sleeper.set_during_wait([&] {
            EXPECT_EQ(clipboard.reads(), reads_before);  // the wait comes before the read
            change_settings([](Settings& s) { s.poll_interval_ms = 99999; });
        });
        loop.run_cycle(std::stop_token{});
        sleeper.set_during_wait(nullptr);
        EXPECT_EQ(sleeper.waits(), std::vector<milliseconds>{milliseconds(std::max<std::uint64_t>(poll_ms, 200))});
    }
}

TEST_F(ClipboardCapture, AnIntervalBeyondTheSignedRangeWaitsTheLongestWaitInsteadOfSpinning) {
    ClipboardLoop loop(app());
    constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
    for (const std::uint64_t poll_ms : {kTwoTo63 - 1, kTwoTo63, kTwoTo63 + 1, ~std::uint64_t{0}}) {
        SCOPED_TRACE(poll_ms);
        change_settings([&](Settings& s) { s.poll_interval_ms = poll_ms; });
        sleeper.clear();
        loop.run_cycle(std::stop_token{});
        EXPECT_EQ(sleeper.waits(), std::vector<milliseconds>{kLongestSettingsWait});
    }
}

TEST_F(ClipboardCapture, AFailedStoreWarnsOnceIsTriedAgainUntilItWorksAndSaysSo) {
    LogCapture log;
    clipboard.set("kept text");
    ClipboardLoop loop(app());
    execute("ALTER TABLE entries RENAME TO entries_away");
    loop.run_cycle(std::stop_token{});
    loop.run_cycle(std::stop_token{});
    EXPECT_FALSE(loop.last_hash().has_value());
    execute("ALTER TABLE entries_away RENAME TO entries");
    loop.run_cycle(std::stop_token{});
    loop.run_cycle(std::stop_token{});

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("korvane_lib::tasks|warning|剪贴板入库失败: no such table: entries", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "korvane_lib::tasks|info|clipboard capture resumed after 2 failures");
    EXPECT_EQ(query_int("SELECT count(*) FROM entries"), 1);
    EXPECT_TRUE(loop.last_hash().has_value());
    // The clipboard never changed: the copy came read, and the clipboard was read again only while
    // its store kept failing.
    EXPECT_EQ(clipboard.reads(), 2);
}

TEST_F(ClipboardCapture, AnotherProgramsLockFailsThePassAtOnceAndTheTextIsStoredOnALaterPass) {
    LogCapture log;
    clipboard.set("kept text");
    ClipboardLoop loop(app());
    std::string path;
    std::uint64_t refused_before = 0;
    {
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        path = (*held)->file_path();
        refused_before = (*held)->busy_refusals();
    }
    auto other = db::Connection::open(path, clock);
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(db::execute_batch(*other, "BEGIN IMMEDIATE").ok());
    loop.run_cycle(std::stop_token{});
    // Refused without waiting inside SQLite, so the shared connection was held for no wait at all.
    EXPECT_GT((*state->db->lock())->busy_refusals(), refused_before);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"korvane_lib::tasks|warning|剪贴板入库失败: database is locked"});
    EXPECT_FALSE(loop.last_hash().has_value());

    ASSERT_TRUE(db::execute_batch(*other, "COMMIT").ok());
    loop.run_cycle(std::stop_token{});
    EXPECT_EQ(query_int("SELECT count(*) FROM entries"), 1);
    EXPECT_TRUE(loop.last_hash().has_value());
}

TEST_F(ClipboardCapture, APoisonedDatabaseIsAStoreFailureNotTheEndOfTheLoopAndIsSaidOnce) {
    LogCapture log;
    clipboard.set("text");
    poison(*state->db);
    ClipboardLoop loop(app());
    for (int pass = 0; pass < 5; ++pass) loop.run_cycle(std::stop_token{});
    clipboard.set("other text");
    loop.run_cycle(std::stop_token{});
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "korvane_lib::tasks|warning|剪贴板入库失败: poisoned lock: another task failed inside"});
}

TEST_F(ClipboardCapture, ATextTheDatabaseRefusesAsADuplicateCountsAsKnown) {
    LogCapture log;
    add_entry("already there", at(2025, 3, 10, 8));
    clock.set(at(2025, 3, 10, 9));
    clipboard.set("already there");
    ClipboardLoop loop(app());
    loop.run_cycle(std::stop_token{});
    EXPECT_TRUE(loop.last_hash().has_value());
    EXPECT_EQ(query_int("SELECT count(*) FROM entries"), 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ClipboardCapture, APoisonedSettingsLockEndsTheLoopBeforeItsFirstReadWithOneErrorLine) {
    LogCapture log;
    poison(state->settings);
    clipboard.set("text");
    clipboard_loop(app(), std::stop_token{});  // returns: the fault ended it
    EXPECT_EQ(clipboard.reads(), 0);
    EXPECT_TRUE(sleeper.waits().empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "korvane_lib::tasks|error|clipboard_loop ended: poisoned lock: another task failed inside"});
}

}  // namespace
}  // namespace korvane::testing
