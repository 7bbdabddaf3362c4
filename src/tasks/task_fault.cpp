#include "tasks/task_fault.hpp"

namespace korvane {

AppState& require_state(const App& app) {
    if (!app.state) throw TaskFault("application state is not managed");
    return *app.state;
}

}  // namespace korvane
