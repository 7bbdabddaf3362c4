// The dispatcher: which names it takes, how it reads arguments, how it answers.

#include "commands/command_fixture.hpp"

namespace korvane::testing {
namespace {

class DispatcherTest : public CommandTest {};

// The name must match a command exactly: a different letter case, a trailing space or newline, a
// missing final letter or the empty name each leave the call unhandled.
TEST_F(DispatcherTest, OnlyExactNamesAreCommands) {
    for (const char* name : {"Search", "search ", "", "searc", "SEARCH", "list_entries_filtere", "get_settings\n"}) {
        const Answer answer = call(name, Json::object());
        EXPECT_FALSE(answer.handled) << '"' << name << '"';
    }
    // The same args object holding only an empty query goes to each of these; the test below shows
    // that unknown members are ignored, so commands without a query still succeed.
    for (const char* name : {"search", "get_settings", "list_summaries", "list_reminders", "get_tree_stats",
                             "count_today_entries", "get_window_state", "list_entries_filtered"}) {
        EXPECT_TRUE(call(name, Json{{"query", ""}}).ok) << name;
    }
}

// The args text is parsed at use, and expected is only a prefix of the error text.
struct ArgCase {
    const char* command;
    const char* args;
    const char* expected;
};

TEST_F(DispatcherTest, ArgumentErrorsNameKeyCommandAndCause) {
    // Each text follows "invalid args `key` for command `name`: cause". For example, 1e2 is called
    // a floating point even though it equals 100, 9223372036854775808 is one past the largest i64,
    // and update_entry, which has its category but not its title, names title as the missing key.
    const ArgCase cases[] = {
        {"search", R"({})", "invalid args `query` for command `search`: command search missing required key query"},
        {"search", R"({"query":null})", "invalid args `query` for command `search`: invalid type: null, expected a string"},
        {"search", R"({"query":5})", "invalid args `query` for command `search`: invalid type: integer `5`, expected a string"},
        {"search", R"({"query":"x","limit":-1})", "invalid args `limit` for command `search`: invalid value: integer `-1`, expected u64"},
        {"search", R"({"query":"x","limit":2.5})", "invalid args `limit` for command `search`: invalid type: floating point `2.5`, expected u64"},
        {"search", R"({"query":"x","limit":1e2})", "invalid args `limit` for command `search`: invalid type: floating point `100.0`, expected u64"},
        {"get_entry", R"({"id":9223372036854775808})", "invalid args `id` for command `get_entry`: invalid value: integer `9223372036854775808`, expected i64"},
        {"get_entry", R"({"id":"3"})", "invalid args `id` for command `get_entry`: invalid type: string \"3\", expected i64"},
        {"add_reminder", R"({"title":"t","kind":"daily","timeOfDay":"09:00","weekday":"3"})", "invalid args `weekday` for command `add_reminder`: invalid type: string \"3\", expected i64"},
        {"set_reminder_enabled", R"({"id":1,"enabled":1})", "invalid args `enabled` for command `set_reminder_enabled`: invalid type: integer `1`, expected a boolean"},
        {"update_entry", R"({"id":1,"category":""})", "invalid args `title` for command `update_entry`: command update_entry missing required key title"},
        {"update_entry", R"({"id":1,"title":"t","category":"","tags":null})", "invalid args `tags` for command `update_entry`: invalid type: null, expected a string"},
        {"save_window_state", R"({"state":{"compactWidth":-5}})", "invalid args `state` for command `save_window_state`: "},
        {"ai_answer", R"({"query":"q","hits":[{"docType":"entry","docId":"1","title":"","content":"","category":"","tags":"","source":"","createdAt":""}]})", "invalid args `hits` for command `ai_answer`: missing field `rank`"},
        {"save_settings", R"({})", "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
    };
    for (const ArgCase& c : cases) {
        const std::string text = error(c.command, Json::parse(c.args));
        // A prefix match, so the save_window_state case checks only the key and the command, not
        // the cause.
        EXPECT_TRUE(text.starts_with(c.expected)) << c.command << " " << c.args << "\n  got: " << text;
    }
    // Nothing ran: no window-state file, no hot-key touched.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "com.korvane.desktop" / "window-state.json"));
    // An empty journal shows that no faked service was reached by any of the failing calls.
    EXPECT_TRUE(journal.lines().empty());
}

TEST_F(DispatcherTest, OptionalArgumentsMayBeAbsentOrNullAndExtraMembersAreIgnored) {
    // The extra array member is ignored rather than refused.
    ok("add_entry", {{"content", "hello"}, {"unexpected", {1, 2}}});
    EXPECT_EQ(ok("search", {{"query", "hello"}, {"limit", nullptr}}).size(), 1u);
    EXPECT_EQ(ok("list_entries_filtered", Json::object())["total"], 1);
    EXPECT_EQ(ok("list_entries_filtered", {{"category", nullptr}, {"source", nullptr}, {"query", nullptr},
                                           {"limit", nullptr}, {"offset", nullptr}})["total"], 1);
    // A null note is stored as empty text, the same as an absent one.
    EXPECT_EQ(ok("add_reminder", {{"title", "t"}, {"note", nullptr}, {"kind", "daily"}, {"timeOfDay", "10:00"},
                                  {"weekday", nullptr}, {"fireDate", nullptr}})["note"], "");
    // A payload that is not an object holds no member.
    EXPECT_EQ(error("get_entry", Json::array({1})),
              "invalid args `id` for command `get_entry`: command get_entry missing required key id");
}

TEST_F(DispatcherTest, WithoutManagedStateOnlyStatelessCommandsWork) {
    // Dropping the state leaves the dispatcher without the managed state that database and
    // settings commands need.
    app.state.reset();
    const std::string not_managed =
        "state not managed for field `state` on command `search`. You must call `.manage()` before using this command";
    // The state comes before every argument: even a call without its query gets this text.
    EXPECT_EQ(error("search", Json::object()), not_managed);
    // save_settings and ai_search_terms also fail on the state before their own arguments are
    // read.
    EXPECT_EQ(error("save_settings", Json::object()),
              "state not managed for field `state` on command `save_settings`. You must call `.manage()` before "
              "using this command");
    EXPECT_EQ(error("ai_search_terms", {{"query", "x"}}),
              "state not managed for field `state` on command `ai_search_terms`. You must call `.manage()` before "
              "using this command");
    // These three commands read no managed state, so they still answer.
    EXPECT_TRUE(ok("open_url", {{"url", "https://a"}}).is_null());
    EXPECT_TRUE(ok("copy_text", {{"text", "x"}}).is_null());
    EXPECT_TRUE(ok("get_window_state").is_object());
}

TEST_F(DispatcherTest, ValuesAreEncodedAsThePageReadsThem) {
    ok("add_entry", {{"content", "one"}});
    ok("add_entry", {{"content", "two"}});
    // text is the raw JSON of the value, so a count is a bare number and a command with no value
    // answers "null".
    EXPECT_EQ(call("count_today_entries").text, "2");
    EXPECT_EQ(call("open_url", {{"url", "http://x"}}).text, "null");
    EXPECT_EQ(call("delete_reminder", {{"id", 5}}).text, "null");
    // Listing hits carry rank 0, written as a real number.
    const std::string listing = call("search", {{"query", ""}, {"limit", 1}}).text;
    // An empty query with limit 1 lists the newest entry rather than searching; its rank is 0,
    // written as 0.0.
    EXPECT_NE(listing.find("\"rank\":0.0"), std::string::npos) << listing;
}

TEST_F(DispatcherTest, PoisonedDatabaseLockFailsDatabaseCommandsOnly) {
    // Only commands that lock the shared connection fail; the settings, the opener and the window
    // state do not go through it.
    poison(*state->db);
    const std::string poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(error("search", {{"query", "x"}}), poisoned);
    EXPECT_EQ(error("add_entry", {{"content", "x"}}), poisoned);
    EXPECT_EQ(error("list_reminders"), poisoned);
    EXPECT_EQ(error("get_summary", {{"date", "2025-03-10"}}), poisoned);
    EXPECT_TRUE(ok("get_settings").is_object());
    EXPECT_TRUE(ok("open_url", {{"url", "https://a"}}).is_null());
    EXPECT_TRUE(ok("get_window_state").is_object());
}

TEST_F(DispatcherTest, TaskCommandAnswersWithTheFaultThatEndedIt) {
    // The summary job cannot read the settings: its task ends by a fault, and the call still gets
    // one answer.
    poison(state->settings);
    // Both calls run as tasks; each gets exactly one answer, which carries the fault text.
    EXPECT_EQ(error("rerun_summary", {{"date", "2025-03-10"}}), "poisoned lock: another task failed inside");
    EXPECT_EQ(error("ai_answer", {{"query", "q"}, {"hits", Json::array()}}), "poisoned lock: another task failed inside");
}

TEST_F(DispatcherTest, TaskArgumentErrorsAreAnsweredByTheTask) {
    // Argument errors from task commands have the same form as those from immediate commands.
    EXPECT_EQ(error("rerun_summary", Json::object()),
              "invalid args `date` for command `rerun_summary`: command rerun_summary missing required key date");
    EXPECT_EQ(error("ai_search_terms", {{"query", 1}}),
              "invalid args `query` for command `ai_search_terms`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace korvane::testing
