#pragma once
// The one entry point of the page's commands: recognises the 23 names, takes each command's
// arguments out of the call, runs the command on the calling thread or (for the three that talk to
// the chat service or run the summary job) on a task thread of its own, and answers exactly once.

#include <chrono>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/settings_commands.hpp"
#include "commands/task_runner.hpp"
#include "lib/app.hpp"
#include "platform/command_handler.hpp"

namespace korvane::commands {

enum class CommandId {
    search, open_url, add_entry, get_entry, ai_answer, copy_text, get_summary, get_settings, update_entry,
    add_reminder, save_settings, rerun_summary, list_summaries, get_tree_stats, list_reminders,
    ai_search_terms, update_reminder, delete_reminder, get_window_state, save_window_state,
    count_today_entries, set_reminder_enabled, list_entries_filtered,
};

// Exact, case-sensitive match of the whole name.
std::optional<CommandId> find_command(std::string_view name);

class CommandDispatcher final : public CommandHandler {
public:
    // `app` is the program's handle, whose state set-up registers later; it must outlive the
    // dispatcher.
    explicit CommandDispatcher(App& app) : app_(app) {}
    // Waits for the tasks still running.
    ~CommandDispatcher() override = default;

    // False (nothing answered) for a name that is no command; the caller answers it.
    bool dispatch(std::string_view name, const nlohmann::json& args, CommandReply reply) override;

    // Waits until no task of this dispatcher runs, at most `limit`.
    bool wait_for_tasks(std::chrono::milliseconds limit) { return tasks_.wait_idle(limit); }

private:
    App& app_;
    AutostartUpdater autostart_;
    // Last, so that its threads are joined while everything they use still exists.
    TaskRunner tasks_;
};

}  // namespace korvane::commands
