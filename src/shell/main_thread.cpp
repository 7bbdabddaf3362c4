/*
 * Hands work to the thread that runs the GLib main loop. mark_main_thread records that thread once
 * and on_main_thread compares the caller against it. Queued tasks travel as heap-held
 * std::function objects owned by a GLib source until it frees them. Each task runs under
 * run_logged, so an exception never reaches the main loop.
 */
#include "shell/main_thread.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include <glib.h>

#include "util/log.hpp"

namespace korvane::shell {

namespace {

// Atomic because any thread may ask. Until mark_main_thread runs it holds a default id, which
// matches no thread, so on_main_thread is false everywhere.
std::atomic<std::thread::id> main_thread_id{};

using Task = std::function<void()>;

void run_logged(const Task& task) {
    try {
        task();
    } catch (const std::exception& e) {
        log_target("korvane_shell")->error("a task on the main thread failed: {}", e.what());
    } catch (...) {
        log_target("korvane_shell")->error("a task on the main thread failed");
    }
}

gboolean run_posted(gpointer data) {
    run_logged(*static_cast<Task*>(data));
    // The source fires once; GLib then calls delete_posted on the task.
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); }

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

void post_to_main(Task task) {
    // The idle source owns the task from here on; GLib frees it through delete_posted whether or not
    // it ever runs.
    auto owned = std::make_unique<Task>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, owned.release(), delete_posted);
}

void post_to_main_after(std::chrono::milliseconds delay, Task task) {
    auto owned = std::make_unique<Task>(std::move(task));
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run_posted, owned.release(), delete_posted);
}

void run_on_main(Task task) {
    if (on_main_thread()) {
        run_logged(task);
    } else {
        post_to_main(std::move(task));
    }
}

}  // namespace korvane::shell
