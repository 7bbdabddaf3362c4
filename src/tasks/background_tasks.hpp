#pragma once
// The four background loops, each on its own thread: clipboard capture, idle-time clean-up, the
// summary scheduler and the reminders, started in that order. Nothing waits for a loop or restarts
// one; a loop ended by a fault stays ended while the others go on.

#include <thread>
#include <vector>

#include "lib/app.hpp"

namespace korvane {

class BackgroundTasks {
public:
    BackgroundTasks() = default;
    BackgroundTasks(BackgroundTasks&&) noexcept = default;
    BackgroundTasks& operator=(BackgroundTasks&&) = delete;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    // Asks every loop to stop, then waits for each to finish its current wait or pass. The program
    // itself never gets here (it ends without clean-up); tests do.
    ~BackgroundTasks();

    // Asks every loop to stop after its current wait or pass; does not wait.
    void request_stop();

private:
    friend BackgroundTasks start_background_tasks(const App& app);
    std::vector<std::jthread> threads_;
};

// Spawns the four loops, each with its own copy of the handle, and returns at once. Keep the result
// for as long as the loops should run.
[[nodiscard]] BackgroundTasks start_background_tasks(const App& app);

}  // namespace korvane
