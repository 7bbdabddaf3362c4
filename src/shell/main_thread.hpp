#pragma once
// The desktop's main thread: every GTK and WebKit call runs there.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace korvane::shell {

// Records the calling thread as the main thread; called once, first thing in main().
void mark_main_thread();
bool on_main_thread();

// Runs `task` at once on the main thread, else queues it there without waiting. Exceptions of
// `task` are logged and go no further.
void run_on_main(std::function<void()> task);

// Always queues `task` for a later turn of the main loop, even on the main thread.
void post_to_main(std::function<void()> task);

// Queues `task` to run on the main thread once `delay` has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task);

// From a thread other than the main thread: runs `task` there and waits up to `timeout` for its
// value, holding no lock of the caller's. Nothing when the time ran out (the task may still run
// later; it owns what it uses). Must not be called on the main thread, which would wait on itself.
template <class T>
std::optional<T> call_on_main_and_wait(std::function<T()> task, std::chrono::milliseconds timeout) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> value;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    post_to_main([shared, task = std::move(task)] {
        std::optional<T> value;
        try {
            value = task();
        } catch (...) {
        }
        const std::lock_guard<std::mutex> hold(shared->mutex);
        shared->value = std::move(value);
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock<std::mutex> hold(shared->mutex);
    if (!shared->done.wait_for(hold, timeout, [&] { return shared->finished; })) return std::nullopt;
    return std::move(shared->value);
}

// Runs `task` on the main thread (at once when already on it) and gives its outcome as a status:
// the error text `task` returns (empty for success), or `timeout_error` when the main thread did not
// get to it in time.
inline Status run_on_main_for_status(std::function<std::string()> task, std::chrono::milliseconds timeout,
                                     std::string_view timeout_error) {
    std::optional<std::string> error;
    if (on_main_thread()) {
        error = task();
    } else {
        error = call_on_main_and_wait<std::string>(std::move(task), timeout);
        if (!error) return fail(std::string(timeout_error));
    }
    if (!error->empty()) return fail(std::move(*error));
    return success();
}

}  // namespace korvane::shell
