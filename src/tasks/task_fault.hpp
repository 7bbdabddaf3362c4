#pragma once
// A fault that ends the background task it happens in: the shared state is not managed, or a lock the
// task cannot do without is poisoned. It is thrown where the fault is found and caught at the top of
// the task's thread; it never crosses a thread and ends no other task.

#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/app.hpp"

namespace korvane {

class TaskFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The managed state, or a TaskFault when there is none.
AppState& require_state(const App& app);

// Says, once and at error level, that the task `name` has ended for `reason` and will not come back.
void log_task_ended(std::string_view name, std::string_view reason) noexcept;

// Runs the body of the task `name`, containing every fault it raises: the task ends, it is not
// restarted, and nothing else is affected. The end is logged, so that a dead loop (clipboard capture
// that no longer captures) is never a silent one.
template <class Body>
void run_task_contained(std::string_view name, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& fault) {
        log_task_ended(name, fault.what());
    } catch (...) {
        log_task_ended(name, "unknown fault");
    }
}

}  // namespace korvane
