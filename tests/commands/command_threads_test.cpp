// Where commands run: nothing that waits for the database on the calling (window's) thread, writes
// in the order they came, a newer search interrupting the older, and another program's lock giving a
// clear error after a bounded wait while the other commands answer.

#include <sqlite3.h>

#include <cctype>
#include <future>
#include <optional>
#include <ostream>
#include <vector>

#include "commands/command_fixture.hpp"
#include "db/connection.hpp"
#include "support/sqlite_faults.hpp"

namespace korvane::testing {
namespace {

constexpr auto kAnswerLimit = std::chrono::seconds(60);

class CommandThreadsTest : public CommandTest {
protected:

    static Outcome answer_of(std::future<Outcome>& pending) {
        if (pending.wait_for(kAnswerLimit) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return Outcome{false, "<no answer>"};
        }
        return pending.get();
    }

    // Another program's connection to the same database file.
    db::Connection other_connection() {
        auto opened = db::Connection::open((dir / "data" / "com.korvane.desktop" / "korvane.db").string(), clock);
        if (!opened) throw std::runtime_error(opened.error());
        return std::move(*opened);
    }
};

TEST_F(CommandThreadsTest, TheCallingThreadNeverWaitsForTheSharedConnectionAndReadsAnswerWhileItIsHeld) {
    ok("add_entry", {{"content", "first note"}});
    std::future<Outcome> write;
    {
        // A background loop holds the shared connection.
        auto held = state->db->lock();
        ASSERT_TRUE(held.ok());
        write = start("add_entry", {{"content", "second note"}});
        for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
                 {"search", {{"query", "first"}}},
                 {"get_tree_stats", Json::object()},
                 {"list_entries_filtered", Json::object()},
                 {"count_today_entries", Json::object()},
                 {"get_entry", {{"id", 1}}}}) {
            auto read = start(name, args);
            const Outcome outcome = answer_of(read);
            EXPECT_TRUE(outcome.ok) << name << ": " << outcome.text;
        }
        auto window = start("get_window_state");
        // Answered before dispatch returned.
        ASSERT_EQ(window.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(window.get().ok);
        // It cannot have run: the connection it writes through is still held.
        EXPECT_EQ(write.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }
    EXPECT_TRUE(answer_of(write).ok);
    EXPECT_EQ(query_int("SELECT count(*) FROM entries"), 2);
}

TEST_F(CommandThreadsTest, WritesRunOneAtATimeInTheOrderTheyCame) {
    std::vector<std::future<Outcome>> writes;
    for (int i = 0; i < 30; ++i) writes.push_back(start("add_entry", {{"content", "note " + std::to_string(i)}}));
    // Each of these depends on the one before it.
    writes.push_back(start("add_reminder", {{"title", "t"}, {"kind", "daily"}, {"timeOfDay", "23:59"}}));
    writes.push_back(start("set_reminder_enabled", {{"id", 1}, {"enabled", false}}));
    writes.push_back(start("update_reminder", {{"id", 1}, {"title", "renamed"}, {"kind", "daily"}, {"timeOfDay", "23:58"}}));
    writes.push_back(start("delete_reminder", {{"id", 1}}));
    for (auto& write : writes) {
        const Outcome outcome = answer_of(write);
        EXPECT_TRUE(outcome.ok) << outcome.text;
    }
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(query_text("SELECT raw_content FROM entries WHERE id = " + std::to_string(i + 1)),
                  "note " + std::to_string(i));
    }
    EXPECT_EQ(query_int("SELECT count(*) FROM reminders"), 0);
}

TEST_F(CommandThreadsTest, ANewerCallInterruptsTheOlderOneOfTheSameCommandOnly) {
    ok("add_entry", {{"content", "alpha beta gamma"}});
    const struct {
        const char* command;
        Json older;
        Json newer;
    } cases[] = {
        {"search", {{"query", "alpha"}}, {{"query", "beta"}}},
        {"list_entries_filtered", {{"query", "alpha"}}, {{"query", "beta"}}},
    };
    for (const auto& c : cases) {
        std::future<Outcome> older, newer, unrelated;
        {
            // Every read connection is taken, so the older call is still waiting to read when the
            // newer one comes.
            std::vector<db::ReadPool::Lease> taken;
            for (int i = 0; i < 4; ++i) {
                auto lease = state->reads->lock();
                ASSERT_TRUE(lease.ok()) << lease.error();
                taken.push_back(std::move(*lease));
            }
            older = start(c.command, c.older);
            unrelated = start(std::string_view(c.command) == "search" ? "list_entries_filtered" : "search",
                              {{"query", "gamma"}});
            newer = start(c.command, c.newer);
        }
        const Outcome stale = answer_of(older);
        EXPECT_FALSE(stale.ok) << c.command;
        EXPECT_EQ(stale.text, "interrupted") << c.command;
        const Outcome fresh = answer_of(newer);
        EXPECT_TRUE(fresh.ok) << c.command << ": " << fresh.text;
        EXPECT_NE(fresh.text.find("alpha beta gamma"), std::string::npos) << fresh.text;
        const Outcome other = answer_of(unrelated);
        EXPECT_TRUE(other.ok) << c.command << ": " << other.text;
    }
}

// Where a newer search overtakes an older one: at the start of a statement of the older call (a
// statement SQLite runs inside another included), or when one has finished.
struct CancelPoint {
    const char* step;
    const char* query;
    std::optional<int> limit;
    const char* statement;  // a part of the statement's text
    unsigned event;         // SQLITE_TRACE_STMT (its start) or SQLITE_TRACE_PROFILE (its end)
};

void PrintTo(const CancelPoint& point, std::ostream* out) { *out << point.step; }

class SearchOvertaken : public CommandThreadsTest, public ::testing::WithParamInterface<CancelPoint> {};

TEST_P(SearchOvertaken, AnswersInterruptedWhateverStepTheCancelMeets) {
    const CancelPoint& point = GetParam();
    for (int i = 1; i <= 3; ++i) ok("add_entry", {{"content", "alpha note " + std::to_string(i)}});
    // The older call is held inside SQLite at the point until the newer call has been dispatched.
    std::promise<void> reached;
    std::promise<void> overtaken;
    std::optional<StatementTrap> trap;
    {
        // The pool's one idle connection, fresh, is the one the older call takes.
        auto lease = state->reads->lock();
        ASSERT_TRUE(lease.ok()) << lease.error();
        trap.emplace((*lease)->handle(), point.event, point.statement, [&] {
            reached.set_value();
            (void)overtaken.get_future().wait_for(kAnswerLimit);
        });
    }
    Json older_args = {{"query", point.query}};
    if (point.limit) older_args["limit"] = *point.limit;
    auto older = start("search", older_args);
    ASSERT_EQ(reached.get_future().wait_for(kAnswerLimit), std::future_status::ready) << "never reached";
    auto newer = start("search", {{"query", "note"}});
    overtaken.set_value();

    const Outcome stale = answer_of(older);
    EXPECT_FALSE(stale.ok) << stale.text;
    EXPECT_EQ(stale.text, "interrupted");
    const Outcome fresh = answer_of(newer);
    ASSERT_TRUE(fresh.ok) << fresh.text;
    EXPECT_EQ(Json::parse(fresh.text).size(), 3u);
    EXPECT_TRUE(dispatcher->wait_for_tasks(kAnswerLimit));
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, SearchOvertaken,
    ::testing::Values(
        CancelPoint{"connecting the full-text table", "alpha", std::nullopt, "'entries_fts_config'", SQLITE_TRACE_STMT},
        CancelPoint{"reading the full-text rows", "alpha", std::nullopt, "MATCH", SQLITE_TRACE_STMT},
        CancelPoint{"completing the hits", "alpha", 3, "FROM entries WHERE id = ?1", SQLITE_TRACE_STMT},
        CancelPoint{"the substring stage over the entries", "al", std::nullopt, "contains_text(?1, raw_content",
                    SQLITE_TRACE_STMT},
        CancelPoint{"the substring stage over the summaries", "alpha", std::nullopt, "FROM summaries",
                    SQLITE_TRACE_STMT},
        CancelPoint{"after the last statement", "alpha", std::nullopt, "FROM summaries", SQLITE_TRACE_PROFILE},
        CancelPoint{"listing the newest", "", std::nullopt, "ORDER BY created_at DESC", SQLITE_TRACE_STMT}),
    [](const ::testing::TestParamInfo<CancelPoint>& info) {
        std::string name;
        for (const char* c = info.param.step; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST_F(CommandThreadsTest, AnotherProgramsLockGivesWritesDatabaseIsLockedAfterABoundedWaitWhileReadsAnswer) {
    ok("add_entry", {{"content", "stored before"}});
    db::Connection other = other_connection();
    ASSERT_TRUE(db::execute_batch(other, "BEGIN IMMEDIATE").ok());
    // While the write waits between tries, the shared connection is free for the background loops.
    int free_during_wait = 0;
    sleeper.set_during_wait([&] {
        auto probe = std::async(std::launch::async, [&] { return state->db->lock().ok(); });
        if (probe.wait_for(kAnswerLimit) == std::future_status::ready && probe.get()) ++free_during_wait;
    });

    EXPECT_EQ(error("add_entry", {{"content", "refused"}}), "database is locked");
    const auto waits = sleeper.waits();
    ASSERT_FALSE(waits.empty());
    std::chrono::milliseconds waited{0};
    for (auto wait : waits) waited += wait;
    EXPECT_EQ(waited, db::kCommandLockWait);
    EXPECT_EQ(free_during_wait, int(waits.size()));

    EXPECT_EQ(ok("search", {{"query", "stored"}}).size(), 1u);
    EXPECT_EQ(ok("get_tree_stats")["totalEntries"], 1);
    EXPECT_TRUE(ok("list_reminders").is_array());
    EXPECT_TRUE(ok("get_window_state").is_object());

    // The other program finishes while a write waits: the write goes through.
    sleeper.clear();
    sleeper.set_during_wait([&] {
        if (sleeper.waits().size() == 3) {
            ASSERT_TRUE(db::execute_batch(other, "COMMIT").ok());
        }
    });
    ok("add_entry", {{"content", "stored after"}});
    EXPECT_EQ(sleeper.waits().size(), 3u);
    EXPECT_EQ(query_int("SELECT count(*) FROM entries"), 2);
}

TEST_F(CommandThreadsTest, DeeplyNestedArgumentsAreHandedOverWithoutACopy) {
    // 135,000 levels: any recursive copy of the value overflows the stack.
    const std::size_t depth = 135000;
    std::string pad(depth, '[');
    pad.append(depth, ']');
    Json args = {{"query", "x"}};
    args["pad"] = Json::parse(pad);
    EXPECT_EQ(error("ai_search_terms", std::move(args)), "未配置 API Key，无法使用 AI 搜索");
}

}  // namespace
}  // namespace korvane::testing
