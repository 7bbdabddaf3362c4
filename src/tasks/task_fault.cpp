#include "tasks/task_fault.hpp"

#include "tasks/tasks_log.hpp"

namespace korvane {

AppState& require_state(const App& app) {
    if (!app.state) throw TaskFault("application state is not managed");
    return *app.state;
}

void log_task_ended(std::string_view name, std::string_view reason) noexcept {
    try {
        tasks_log()->error("{} ended: {}", name, reason);
    } catch (...) {
        // Nothing is left to tell it with.
    }
}

}  // namespace korvane
