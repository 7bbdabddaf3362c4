#include "tasks/settings_snapshot.hpp"

#include "tasks/task_fault.hpp"

namespace korvane {

Settings snapshot_settings(const App& app) {
    auto held = require_state(app).settings.lock();
    if (!held) throw TaskFault(held.error());
    return **held;
}

}  // namespace korvane
