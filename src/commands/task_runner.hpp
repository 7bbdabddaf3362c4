#pragma once
// Threads for the work a command hands off (the AI calls, the summary job, auto-start changes): one
// std::jthread per task, kept until the task has finished, so that a task is never cut short and
// nothing of it outlives the runner.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace korvane::commands {

class TaskRunner {
public:
    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    // Waits for every task still running.
    ~TaskRunner();

    // Starts `task` on a thread of its own. The task must not throw. Returns false (and drops the
    // task unrun) when the system cannot start a thread.
    bool spawn(std::function<void()> task);

    // Waits until no task is running, at most `limit`; false when tasks still run after it.
    bool wait_idle(std::chrono::milliseconds limit);

private:
    struct Slot {
        std::jthread thread;
        bool done = false;
    };
    // Joins the threads of finished tasks; the caller holds mutex_.
    void reap_finished();

    std::mutex mutex_;
    std::condition_variable finished_;
    std::list<Slot> slots_;
    std::size_t running_ = 0;
};

}  // namespace korvane::commands
