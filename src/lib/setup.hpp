#pragma once
// Start-up of the core, run once by the desktop shell on its main thread when its event loop is ready
// and window "main" exists: data folder, database, settings, shared state, hot-key, tray, background
// loops, window geometry, and the first-run window.

#include <functional>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "lib/tray.hpp"
#include "tasks/background_tasks.hpp"
#include "util/result.hpp"

namespace korvane {

struct SetupContext {
    // The program's one handle. Set-up registers the shared state into it (`app.state`); it needs
    // `app.api_key_codec`, and uses the hot-key and auto-start facilities when there are any.
    App& app;
    TrayHost& tray;
    // Starts the four background loops; tests put a stand-in here.
    std::function<BackgroundTasks(const App&)> start_tasks = start_background_tasks;
};

// Runs the set-up steps in order. On success the running loops are returned, to be kept for the
// rest of the run. A fatal step gives its error text and no later step runs: the data folder
// unknown ("unknown path") or not creatable, an unusable database path, the database failing to
// open or initialise, the default settings failing to be written, or the tray failing. A hot-key
// that cannot be registered, and upkeep of an existing database that cannot be done (it is tried
// again at the next start), only log one warning each; auto-start, the window geometry and the
// first-run window fail silently.
Result<BackgroundTasks> setup_app(SetupContext& context);

// The standard-error line of a failed set-up (the process then exits with status 101):
// "Failed to setup app: error encountered during setup hook: {error}".
std::string setup_failure_message(std::string_view error);

// The exit status after a failed start.
inline constexpr int kStartFailureStatus = 101;

}  // namespace korvane
