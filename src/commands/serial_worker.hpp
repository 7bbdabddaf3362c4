#pragma once
// One thread that runs the work handed to it one piece at a time, in the order it came: the commands
// that write, so that two writes from the page land in the order the page sent them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::commands {

class SerialWorker {
public:
    SerialWorker() = default;
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    // Runs what is still queued, then ends the thread.
    ~SerialWorker();

    // Queues `work`, which must not throw; starts the thread on first use. False (and `work` dropped
    // unrun) when the system cannot start a thread.
    bool post(std::function<void()> work);

    // Waits until the queue is empty and nothing runs, at most `limit`; false when work remains.
    bool wait_idle(std::chrono::milliseconds limit);

private:
    void run(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    // Last, so that the thread is joined while the queue it reads still exists.
    std::jthread thread_;
};

}  // namespace korvane::commands
