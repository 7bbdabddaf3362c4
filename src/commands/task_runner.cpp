#include "commands/task_runner.hpp"

#include <system_error>
#include <utility>

namespace korvane::commands {

TaskRunner::~TaskRunner() {
    std::list<Slot> remaining;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        remaining.splice(remaining.end(), slots_);
    }
    // Each slot joins its thread as it goes; the threads still reach mutex_ and finished_, which
    // live until this body ends.
    remaining.clear();
}

void TaskRunner::reap_finished() {
    for (auto slot = slots_.begin(); slot != slots_.end();) {
        // A finished task has only to return from its thread, which needs no lock: joining is brief.
        slot = slot->done ? slots_.erase(slot) : std::next(slot);
    }
}

bool TaskRunner::spawn(std::function<void()> task) {
    const std::lock_guard<std::mutex> hold(mutex_);
    reap_finished();
    Slot& slot = slots_.emplace_back();
    try {
        slot.thread = std::jthread([this, &slot, body = std::move(task)] {
            body();
            const std::lock_guard<std::mutex> finish(mutex_);
            slot.done = true;
            --running_;
            finished_.notify_all();
        });
    } catch (const std::system_error&) {
        slots_.pop_back();
        return false;
    }
    ++running_;
    return true;
}

bool TaskRunner::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return finished_.wait_for(hold, limit, [&] { return running_ == 0; });
}

}  // namespace korvane::commands
