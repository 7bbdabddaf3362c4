#pragma once
// The one entry point of the page's commands: finds the command's row in one table, takes its
// arguments out of the call, runs it where its row says, and answers exactly once.
//
// Nothing that touches the database runs on the calling thread (the window's): writes go to one
// worker in the order they came, reads each to a thread and a read connection of their own, and the
// calls to the chat service or the summary job to a task thread. The calling thread keeps only the
// commands of the window, the clipboard, links and the settings file.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/serial_worker.hpp"
#include "commands/settings_commands.hpp"
#include "commands/task_runner.hpp"
#include "db/read_pool.hpp"
#include "lib/app.hpp"
#include "platform/command_handler.hpp"

namespace korvane::commands {

class CommandDispatcher final : public CommandHandler {
public:
    // `app` is the program's handle, whose state set-up registers later; it must outlive the
    // dispatcher.
    explicit CommandDispatcher(App& app) : app_(app) {}
    // Waits for the work and the tasks still running.
    ~CommandDispatcher() override = default;

    // False (nothing answered) for a name that is no command; the caller answers it.
    bool dispatch(std::string_view name, nlohmann::json args, CommandReply reply) override;

    // Waits until no command of this dispatcher runs or waits to run, at most `limit` for each kind.
    bool wait_for_tasks(std::chrono::milliseconds limit) { return tasks_.wait_idle(limit) && writer_.wait_idle(limit); }

private:
    // Cancels the older call of `name` still running, and returns the new call's own.
    std::shared_ptr<db::Cancellation> supersede(std::string_view name);

    App& app_;
    AutostartUpdater autostart_;
    std::mutex newest_mutex_;
    std::map<std::string, std::shared_ptr<db::Cancellation>, std::less<>> newest_;
    // Last, so that their threads are joined while everything they use still exists.
    TaskRunner tasks_;
    SerialWorker writer_;
};

}  // namespace korvane::commands
