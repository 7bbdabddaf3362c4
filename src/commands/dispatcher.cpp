#include "commands/dispatcher.hpp"

#include <exception>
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
#include "records/records_json.hpp"
#include "tasks/task_fault.hpp"

namespace korvane::commands {

namespace {

using Reply = Result<std::string>;  // the value's JSON text, or the error text

struct CommandName {
    CommandId id;
    std::string_view name;
};

constexpr CommandName kNames[] = {
    {CommandId::search, "search"},
    {CommandId::open_url, "open_url"},
    {CommandId::add_entry, "add_entry"},
    {CommandId::get_entry, "get_entry"},
    {CommandId::ai_answer, "ai_answer"},
    {CommandId::copy_text, "copy_text"},
    {CommandId::get_summary, "get_summary"},
    {CommandId::get_settings, "get_settings"},
    {CommandId::update_entry, "update_entry"},
    {CommandId::add_reminder, "add_reminder"},
    {CommandId::save_settings, "save_settings"},
    {CommandId::rerun_summary, "rerun_summary"},
    {CommandId::list_summaries, "list_summaries"},
    {CommandId::get_tree_stats, "get_tree_stats"},
    {CommandId::list_reminders, "list_reminders"},
    {CommandId::ai_search_terms, "ai_search_terms"},
    {CommandId::update_reminder, "update_reminder"},
    {CommandId::delete_reminder, "delete_reminder"},
    {CommandId::get_window_state, "get_window_state"},
    {CommandId::save_window_state, "save_window_state"},
    {CommandId::count_today_entries, "count_today_entries"},
    {CommandId::set_reminder_enabled, "set_reminder_enabled"},
    {CommandId::list_entries_filtered, "list_entries_filtered"},
};

std::string_view name_of(CommandId id) {
    for (const CommandName& entry : kNames) {
        if (entry.id == id) return entry.name;
    }
    return {};
}

// The commands that may wait on the network or on the summary job run off the calling thread.
bool runs_as_task(CommandId id) {
    return id == CommandId::ai_search_terms || id == CommandId::ai_answer || id == CommandId::rerun_summary;
}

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

struct Services {
    TaskRunner& tasks;
    AutostartUpdater& autostart;
};

// Runs one command whose name is known: arguments first (the first that fails answers), then the
// body.
Reply run_command(CommandId id, const App& app, const CommandArgs& args, Services services) {
    // Every command but the five below reads the shared state first.
    const bool takes_state = id != CommandId::open_url && id != CommandId::copy_text &&
                             id != CommandId::rerun_summary && id != CommandId::get_window_state &&
                             id != CommandId::save_window_state;
    AppState* state = nullptr;
    if (takes_state) {
        auto found = args.state(app);
        if (!found) return fail(found.error());
        state = *found;
    }

    switch (id) {
        case CommandId::search: {
            auto query = args.text("query");
            if (!query) return fail(query.error());
            auto limit = args.optional_uint64("limit");
            if (!limit) return fail(limit.error());
            return encode(search(*state, *query, *limit));
        }
        case CommandId::open_url: {
            auto url = args.text("url");
            if (!url) return fail(url.error());
            return encode(open_url(app, *url));
        }
        case CommandId::add_entry: {
            auto content = args.text("content");
            if (!content) return fail(content.error());
            return encode(add_entry(*state, *content));
        }
        case CommandId::get_entry: {
            auto entry_id = args.int64("id");
            if (!entry_id) return fail(entry_id.error());
            return encode(get_entry(*state, *entry_id));
        }
        case CommandId::ai_answer: {
            auto query = args.text("query");
            if (!query) return fail(query.error());
            auto hits = args.search_hits("hits");
            if (!hits) return fail(hits.error());
            return encode(ai_answer(app, *state, *query, *hits));
        }
        case CommandId::copy_text: {
            auto text = args.text("text");
            if (!text) return fail(text.error());
            return encode(copy_text(app, *text));
        }
        case CommandId::get_summary: {
            auto date = args.text("date");
            if (!date) return fail(date.error());
            return encode(get_summary(*state, *date));
        }
        case CommandId::get_settings: return encode(get_settings(*state));
        case CommandId::update_entry: {
            auto entry_id = args.int64("id");
            if (!entry_id) return fail(entry_id.error());
            auto title = args.text("title");
            if (!title) return fail(title.error());
            auto category = args.text("category");
            if (!category) return fail(category.error());
            auto tags = args.text("tags");
            if (!tags) return fail(tags.error());
            return encode(update_entry(*state, *entry_id, *title, *category, *tags));
        }
        case CommandId::add_reminder: {
            auto fields = reminder_fields(args);
            if (!fields) return fail(fields.error());
            return encode(add_reminder(*state, app.clock, *fields));
        }
        case CommandId::save_settings: {
            auto settings = args.settings("settings");
            if (!settings) return fail(settings.error());
            return encode(save_settings(app, *state, *settings, services.tasks, services.autostart));
        }
        case CommandId::rerun_summary: {
            auto date = args.text("date");
            if (!date) return fail(date.error());
            return encode(rerun_summary(app, *date));
        }
        case CommandId::list_summaries: return encode(list_summaries(*state));
        case CommandId::get_tree_stats: return encode(get_tree_stats(*state));
        case CommandId::list_reminders: return encode(list_reminders(*state));
        case CommandId::ai_search_terms: {
            auto query = args.text("query");
            if (!query) return fail(query.error());
            return encode(ai_search_terms(app, *state, *query));
        }
        case CommandId::update_reminder: {
            auto reminder_id = args.int64("id");
            if (!reminder_id) return fail(reminder_id.error());
            auto fields = reminder_fields(args);
            if (!fields) return fail(fields.error());
            return encode(update_reminder(*state, app.clock, *reminder_id, *fields));
        }
        case CommandId::delete_reminder: {
            auto reminder_id = args.int64("id");
            if (!reminder_id) return fail(reminder_id.error());
            return encode(delete_reminder(*state, *reminder_id));
        }
        case CommandId::get_window_state: return value_json(get_window_state(app));
        case CommandId::save_window_state: {
            auto window = args.window_state("state");
            if (!window) return fail(window.error());
            return encode(save_window_state(app, *window));
        }
        case CommandId::count_today_entries: return encode(count_today_entries(*state));
        case CommandId::set_reminder_enabled: {
            auto reminder_id = args.int64("id");
            if (!reminder_id) return fail(reminder_id.error());
            auto enabled = args.boolean("enabled");
            if (!enabled) return fail(enabled.error());
            return encode(set_reminder_enabled(*state, app.clock, *reminder_id, *enabled));
        }
        case CommandId::list_entries_filtered: {
            auto filter = entry_filter(args);
            if (!filter) return fail(filter.error());
            return encode(list_entries_filtered(*state, *filter));
        }
    }
    return fail("unknown command");
}

// A fault inside a command becomes its error text: nothing is thrown past the command boundary.
Reply run_contained(CommandId id, const App& app, const nlohmann::json& payload, Services services) {
    try {
        const CommandArgs args(name_of(id), payload);
        return run_command(id, app, args, services);
    } catch (const TaskFault& fault) {
        return fail(fault.what());
    } catch (const std::exception& fault) {
        return fail(std::string("internal error: ") + fault.what());
    } catch (...) {
        return fail("internal error");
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

std::optional<CommandId> find_command(std::string_view name) {
    // Names of one length are few: compare whole names only within the length of the call's name.
    switch (name.size()) {
        case 6: case 8: case 9: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 19: case 20:
        case 21:
            for (const CommandName& entry : kNames) {
                if (entry.name.size() == name.size() && entry.name == name) return entry.id;
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

bool CommandDispatcher::dispatch(std::string_view name, const nlohmann::json& args, CommandReply reply) {
    const auto id = find_command(name);
    if (!id) return false;
    auto responder = std::make_shared<Responder>(std::move(reply));
    const Services services{tasks_, autostart_};

    if (!runs_as_task(*id)) {
        answer(*responder, run_contained(*id, app_, args, services));
        return true;
    }
    // The task takes its own copies of the handle and the arguments: the call is over for the
    // caller as soon as this returns.
    const bool started = tasks_.spawn([command = *id, handle = App(app_), payload = nlohmann::json(args), responder,
                                       services]() noexcept {
        try {
            answer(*responder, run_contained(command, handle, payload, services));
        } catch (...) {
            responder->reject(std::string(kUnanswered));
        }
    });
    if (!started) responder->reject("unable to start a task thread");
    return true;
}

}  // namespace korvane::commands
