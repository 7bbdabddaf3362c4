#pragma once
// Reading and saving the user's settings, and keeping the start-at-log-on registration in line with
// them.

#include <mutex>
#include <optional>

#include "commands/task_runner.hpp"
#include "lib/app.hpp"
#include "settings/settings.hpp"
#include "util/result.hpp"

namespace korvane::commands {

// Applies the autostart setting of each save on a task of its own. Every task applies the value of
// the latest save when it runs, one task at a time, so that quick saves (on, then off) always end
// with the registration of the last one, whatever order their tasks run in.
class AutostartUpdater {
public:
    void request(TaskRunner& runner, const App& app, bool enabled);

private:
    void apply_latest(const App& app);

    std::mutex applying_;
    std::mutex wanted_mutex_;
    std::optional<bool> wanted_;
};

// The record held in memory (not re-read from the file).
Result<Settings> get_settings(AppState& state);

// Tests the fields with a fixed form, re-registers the hot-key, writes the file, has the auto-start
// registration follow, then replaces the record in memory. When the hot-key was changed and a later
// step fails (the new key refused, or the file not written), the previous key is registered again;
// the error is still returned.
Result<Unit> save_settings(const App& app, AppState& state, const Settings& settings, TaskRunner& runner,
                           AutostartUpdater& autostart);

}  // namespace korvane::commands
