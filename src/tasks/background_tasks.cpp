#include "tasks/background_tasks.hpp"

#include "tasks/clipboard_loop.hpp"
#include "tasks/idle_loop.hpp"
#include "tasks/reminder_loop.hpp"
#include "tasks/summary_loop.hpp"

namespace korvane {

BackgroundTasks::~BackgroundTasks() {
    // All stops first, so that the loops wind down together rather than one join at a time.
    request_stop();
    for (std::jthread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void BackgroundTasks::request_stop() {
    for (std::jthread& thread : threads_) thread.request_stop();
}

BackgroundTasks start_background_tasks(const App& app) {
    BackgroundTasks tasks;
    tasks.threads_.reserve(4);
    using Body = void (*)(App, const std::stop_token&);
    for (const Body body : {Body{clipboard_loop}, Body{idle_loop}, Body{summary_loop}, Body{reminder_loop}}) {
        tasks.threads_.emplace_back([body, app](std::stop_token stop) { body(app, stop); });
    }
    return tasks;
}

}  // namespace korvane
