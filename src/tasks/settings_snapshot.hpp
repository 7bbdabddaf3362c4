#pragma once
#include "lib/app.hpp"
#include "settings/settings.hpp"

namespace korvane {

// A copy of the current settings, taken under the settings lock and held for one pass or one job; a
// later save does not change it. Throws TaskFault when the state is not managed or the lock is
// poisoned, which ends the calling task.
Settings snapshot_settings(const App& app);

}  // namespace korvane
