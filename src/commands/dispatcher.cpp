#include "commands/dispatcher.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/ai_commands.hpp"
#include "commands/command_args.hpp"
#include "commands/entry_commands.hpp"
#include "commands/reminder_commands.hpp"
#include "commands/responder.hpp"
#include "commands/search_command.hpp"
#include "commands/summary_commands.hpp"
#include "commands/window_commands.hpp"
#include "json/writer.hpp"
#include "lib/shutdown.hpp"
#include "records/records_json.hpp"
#include "tasks/task_fault.hpp"

namespace korvane::commands {

namespace {

using Reply = Result<std::string>;  // the value's JSON text, or the error text

// ---- values as the page receives them ----

std::string value_json(Unit) { return "null"; }
std::string value_json(std::int64_t count) { return std::to_string(count); }
std::string value_json(const std::string& text) {
    std::string out;
    json::append_string(out, text);
    return out;
}
std::string value_json(const std::vector<std::string>& texts) {
    json::Writer out;
    out.begin_array();
    for (const std::string& text : texts) out.string(text);
    out.end_array();
    return out.take();
}
std::string value_json(const Settings& settings) { return settings_to_json(settings); }
std::string value_json(const WindowState& state) { return window_state_to_json(state); }
template <class Record>
std::string value_json(const Record& record) {
    return to_json(record);
}

template <class T>
Reply encode(const Result<T>& result) {
    if (!result) return fail(result.error());
    return value_json(*result);
}

// ---- reading the arguments of one call, in table order ----

Result<ReminderFields> reminder_fields(const CommandArgs& args) {
    ReminderFields fields;
    auto title = args.text("title");
    if (!title) return fail(title.error());
    auto note = args.optional_text("note");
    if (!note) return fail(note.error());
    auto kind = args.text("kind");
    if (!kind) return fail(kind.error());
    auto time_of_day = args.text("timeOfDay");
    if (!time_of_day) return fail(time_of_day.error());
    auto weekday = args.optional_int64("weekday");
    if (!weekday) return fail(weekday.error());
    auto fire_date = args.optional_text("fireDate");
    if (!fire_date) return fail(fire_date.error());
    fields.title = std::move(*title);
    fields.note = std::move(*note);
    fields.kind = std::move(*kind);
    fields.time_of_day = std::move(*time_of_day);
    fields.weekday = *weekday;
    fields.fire_date = std::move(*fire_date);
    return fields;
}

Result<EntryFilter> entry_filter(const CommandArgs& args) {
    EntryFilter filter;
    auto category = args.optional_text("category");
    if (!category) return fail(category.error());
    auto source = args.optional_text("source");
    if (!source) return fail(source.error());
    auto query = args.optional_text("query");
    if (!query) return fail(query.error());
    auto limit = args.optional_uint64("limit");
    if (!limit) return fail(limit.error());
    auto offset = args.optional_uint64("offset");
    if (!offset) return fail(offset.error());
    filter.category = std::move(*category);
    filter.source = std::move(*source);
    filter.query = std::move(*query);
    filter.limit = *limit;
    filter.offset = *offset;
    return filter;
}

// Where a command runs.
enum class Runs {
    here,         // on the calling thread, before dispatch returns
    in_order,     // on the one writer thread, in arrival order
    reading,      // on a thread of its own, with a read connection
    newest_only,  // as `reading`; a newer call of the same command interrupts an older one
    as_task,      // on a thread of its own (the chat service, the summary job)
};

struct Services {
    TaskRunner& tasks;
    AutostartUpdater& autostart;
};

// One call as its handler sees it: the arguments already in place, the shared state already looked
// up for a command that takes it.
struct Call {
    const App& app;
    AppState* state;  // null for a command whose row takes none
    const CommandArgs& args;
    Services services;
};

// Every command: its name, where it runs, whether it reads the shared state (that lookup answers
// first), and its handler, which reads its arguments in order (the first that fails answers) and
// runs the body.
struct CommandRow {
    std::string_view name;
    Runs runs;
    bool takes_state;
    Reply (*handler)(const Call& call);
};

constexpr CommandRow kCommands[] = {
    {"search", Runs::newest_only, true,
     [](const Call& c) -> Reply {
         auto query = c.args.text("query");
         if (!query) return fail(query.error());
         auto limit = c.args.optional_uint64("limit");
         if (!limit) return fail(limit.error());
         return encode(search(*c.state, *query, *limit));
     }},
    {"open_url", Runs::here, false,
     [](const Call& c) -> Reply {
         auto url = c.args.text("url");
         if (!url) return fail(url.error());
         return encode(open_url(c.app, *url));
     }},
    {"add_entry", Runs::in_order, true,
     [](const Call& c) -> Reply {
         auto content = c.args.text("content");
         if (!content) return fail(content.error());
         return encode(add_entry(*c.state, *content));
     }},
    {"get_entry", Runs::reading, true,
     [](const Call& c) -> Reply {
         auto id = c.args.int64("id");
         if (!id) return fail(id.error());
         return encode(get_entry(*c.state, *id));
     }},
    {"ai_answer", Runs::as_task, true,
     [](const Call& c) -> Reply {
         auto query = c.args.text("query");
         if (!query) return fail(query.error());
         auto hits = c.args.search_hits("hits");
         if (!hits) return fail(hits.error());
         return encode(ai_answer(c.app, *c.state, *query, *hits));
     }},
    {"copy_text", Runs::here, false,
     [](const Call& c) -> Reply {
         auto text = c.args.text("text");
         if (!text) return fail(text.error());
         return encode(copy_text(c.app, *text));
     }},
    {"get_summary", Runs::reading, true,
     [](const Call& c) -> Reply {
         auto date = c.args.text("date");
         if (!date) return fail(date.error());
         return encode(get_summary(*c.state, *date));
     }},
    {"get_settings", Runs::here, true, [](const Call& c) -> Reply { return encode(get_settings(*c.state)); }},
    {"update_entry", Runs::in_order, true,
     [](const Call& c) -> Reply {
         auto id = c.args.int64("id");
         if (!id) return fail(id.error());
         auto title = c.args.text("title");
         if (!title) return fail(title.error());
         auto category = c.args.text("category");
         if (!category) return fail(category.error());
         auto tags = c.args.text("tags");
         if (!tags) return fail(tags.error());
         return encode(update_entry(*c.state, *id, *title, *category, *tags));
     }},
    {"add_reminder", Runs::in_order, true,
     [](const Call& c) -> Reply {
         auto fields = reminder_fields(c.args);
         if (!fields) return fail(fields.error());
         return encode(add_reminder(*c.state, c.app.clock, *fields));
     }},
    {"save_settings", Runs::here, true,
     [](const Call& c) -> Reply {
         auto settings = c.args.settings("settings");
         if (!settings) return fail(settings.error());
         return encode(save_settings(c.app, *c.state, *settings, c.services.tasks, c.services.autostart));
     }},
    {"rerun_summary", Runs::as_task, false,
     [](const Call& c) -> Reply {
         auto date = c.args.text("date");
         if (!date) return fail(date.error());
         return encode(rerun_summary(c.app, *date));
     }},
    {"list_summaries", Runs::reading, true, [](const Call& c) -> Reply { return encode(list_summaries(*c.state)); }},
    {"get_tree_stats", Runs::reading, true, [](const Call& c) -> Reply { return encode(get_tree_stats(*c.state)); }},
    {"list_reminders", Runs::reading, true, [](const Call& c) -> Reply { return encode(list_reminders(*c.state)); }},
    {"ai_search_terms", Runs::as_task, true,
     [](const Call& c) -> Reply {
         auto query = c.args.text("query");
         if (!query) return fail(query.error());
         return encode(ai_search_terms(c.app, *c.state, *query));
     }},
    {"update_reminder", Runs::in_order, true,
     [](const Call& c) -> Reply {
         auto id = c.args.int64("id");
         if (!id) return fail(id.error());
         auto fields = reminder_fields(c.args);
         if (!fields) return fail(fields.error());
         return encode(update_reminder(*c.state, c.app.clock, *id, *fields));
     }},
    {"delete_reminder", Runs::in_order, true,
     [](const Call& c) -> Reply {
         auto id = c.args.int64("id");
         if (!id) return fail(id.error());
         return encode(delete_reminder(*c.state, *id));
     }},
    {"get_window_state", Runs::here, false, [](const Call& c) -> Reply { return value_json(get_window_state(c.app)); }},
    {"save_window_state", Runs::here, false,
     [](const Call& c) -> Reply {
         auto window = c.args.window_state("state");
         if (!window) return fail(window.error());
         return encode(save_window_state(c.app, *window));
     }},
    {"count_today_entries", Runs::reading, true,
     [](const Call& c) -> Reply { return encode(count_today_entries(*c.state)); }},
    {"set_reminder_enabled", Runs::in_order, true,
     [](const Call& c) -> Reply {
         auto id = c.args.int64("id");
         if (!id) return fail(id.error());
         auto enabled = c.args.boolean("enabled");
         if (!enabled) return fail(enabled.error());
         return encode(set_reminder_enabled(*c.state, c.app.clock, *id, *enabled));
     }},
    {"list_entries_filtered", Runs::newest_only, true,
     [](const Call& c) -> Reply {
         auto filter = entry_filter(c.args);
         if (!filter) return fail(filter.error());
         return encode(list_entries_filtered(*c.state, *filter));
     }},
};

const CommandRow* find_row(std::string_view name) {
    for (const CommandRow& row : kCommands) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// A fault inside a command becomes its error text: nothing is thrown past the command boundary.
Reply run_contained(const CommandRow& row, const App& app, const nlohmann::json& payload, Services services) {
    try {
        const CommandArgs args(row.name, payload);
        AppState* state = nullptr;
        if (row.takes_state) {
            auto found = args.state(app);
            if (!found) return fail(found.error());
            state = *found;
        }
        return row.handler(Call{app, state, args, services});
    } catch (const TaskFault& fault) {
        return fail(fault.what());
    } catch (const std::exception& fault) {
        return fail(std::string("internal error: ") + fault.what());
    } catch (...) {
        return fail("internal error");
    }
}

// How many of the shared connection's statements were refused for another program's lock so far.
std::optional<std::uint64_t> busy_refusals(const App& app) {
    if (!app.state || !app.state->db) return std::nullopt;
    auto held = app.state->db->lock();
    if (!held) return std::nullopt;
    return (*held)->busy_refusals();
}

constexpr std::string_view kLocked = "database is locked";

// A write refused for another program's lock is tried again, with the shared connection released
// between tries (the background loops go on meanwhile), until kCommandLockWait has been waited.
Reply run_writing(const CommandRow& row, const App& app, const nlohmann::json& payload, Services services) {
    constexpr std::chrono::milliseconds kPause{50};
    std::chrono::milliseconds waited{0};
    for (;;) {
        const auto before = busy_refusals(app);
        Reply reply = run_contained(row, app, payload, services);
        if (reply || reply.error() != kLocked || !before || waited >= db::kCommandLockWait) return reply;
        const auto after = busy_refusals(app);
        if (!after || *after == *before) return reply;
        app.sleeper.sleep_for(kPause);
        waited += kPause;
    }
}

void answer(Responder& responder, Reply reply) {
    if (reply) {
        responder.resolve(std::move(*reply));
    } else {
        responder.reject(reply.error());
    }
}

}  // namespace

std::shared_ptr<db::Cancellation> CommandDispatcher::supersede(std::string_view name) {
    auto fresh = std::make_shared<db::Cancellation>();
    std::shared_ptr<db::Cancellation> older;
    {
        const std::lock_guard<std::mutex> hold(newest_mutex_);
        auto& slot = newest_[std::string(name)];
        older = std::exchange(slot, fresh);
    }
    if (older) older->cancel();
    return fresh;
}

bool CommandDispatcher::dispatch(std::string_view name, nlohmann::json args, CommandReply reply) {
    const CommandRow* row = find_row(name);
    if (row == nullptr) return false;
    auto responder = std::make_shared<Responder>(std::move(reply));
    const Services services{tasks_, autostart_};
    // Once the program is ending nothing new is taken. A write keeps its pass until it has answered,
    // so that the end waits for it; nothing waits for the other commands.
    std::optional<Shutdown::Pass> pass = admit_work(app_, row->name);
    if (!pass) {
        responder->reject(std::string(kEndingText));
        return true;
    }

    if (row->runs == Runs::here) {
        answer(*responder, run_contained(*row, app_, args, services));
        return true;
    }
    // The work takes its own copy of the handle and the arguments: the call is over for the caller
    // as soon as this returns.
    if (row->runs == Runs::in_order) {
        const bool queued = writer_.post(
            [row, handle = App(app_), payload = std::move(args), responder, services,
             held = std::make_shared<Shutdown::Pass>(std::move(*pass))]() noexcept {
                try {
                    answer(*responder, run_writing(*row, handle, payload, services));
                } catch (...) {
                    responder->reject(std::string(kUnanswered));
                }
            });
        if (!queued) responder->reject("unable to start a task thread");
        return true;
    }
    std::shared_ptr<db::Cancellation> cancellation;
    if (row->runs == Runs::newest_only) cancellation = supersede(row->name);
    const bool started = tasks_.spawn([row, handle = App(app_), payload = std::move(args), responder, services,
                                       cancellation = std::move(cancellation)]() noexcept {
        try {
            const db::CancellationScope scope(cancellation);
            Reply reply = run_contained(*row, handle, payload, services);
            // A call overtaken by a newer one says so, whatever step the cancel met: a statement it
            // stopped may have failed with another text, or left the rows read so far looking whole.
            if (cancellation && cancellation->cancelled()) reply = fail(std::string(db::kInterrupted));
            answer(*responder, std::move(reply));
        } catch (...) {
            responder->reject(std::string(kUnanswered));
        }
    });
    if (!started) responder->reject("unable to start a task thread");
    return true;
}

}  // namespace korvane::commands
