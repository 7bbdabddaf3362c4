/*
 * Runs posted work on one thread that starts on the first post. post appends under the mutex and
 * wakes the thread, and run takes one item at a time and runs it with the mutex released. busy_
 * lets wait_idle tell an item that is still running from an empty queue.
 */
#include "commands/serial_worker.hpp"

#include <system_error>
#include <utility>

namespace korvane::commands {

SerialWorker::~SerialWorker() {
    if (!thread_.joinable()) return;
    // The stop only ends run's wait for work; run still drains the queue before returning.
    thread_.request_stop();
    thread_.join();
}

bool SerialWorker::post(std::function<void()> work) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    queue_.push_back(std::move(work));
    queued_.notify_one();
    return true;
}

void SerialWorker::run(const std::stop_token& stop) {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        // A stop ends the wait, not the queue: what was accepted still runs.
        queued_.wait(hold, stop, [&] { return !queue_.empty(); });
        // Reached with an empty queue only when a stop was requested.
        if (queue_.empty()) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Unlocked while the work runs, so that post can queue more in the meantime.
        hold.unlock();
        work();
        work = nullptr;  // whatever the work held goes before it counts as done
        hold.lock();
        busy_ = false;
        // Waiters are woken only when the whole queue is done, not after each item.
        if (queue_.empty()) idle_.notify_all();
    }
}

bool SerialWorker::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return idle_.wait_for(hold, limit, [&] { return queue_.empty() && !busy_; });
}

}  // namespace korvane::commands
