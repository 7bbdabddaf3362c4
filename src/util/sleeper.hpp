#pragma once
// Waiting goes through this interface so that tests can record waits instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvane {

// Ends another thread's wait early. A raise that comes while nobody waits is kept for the next
// wait, so that nothing raised between two waits is missed.
class Wakeup {
public:
    void raise() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    // Waits until raised or until `limit` has passed, and lowers it again; true when it was raised.
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(mutex_);
        const bool raised = changed_.wait_for(hold, limit, [&] { return raised_; });
        raised_ = false;
        return raised;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // The same wait, ended as soon as `wakeup` is raised (at once when it already was). A sleeper
    // whose waits take no time has nothing to end early.
    virtual void sleep_until_woken(std::chrono::milliseconds duration, Wakeup& /*wakeup*/) { sleep_for(duration); }
};

class ThreadSleeper final : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void sleep_until_woken(std::chrono::milliseconds duration, Wakeup& wakeup) override { wakeup.wait_for(duration); }
};

}  // namespace korvane
