#pragma once
// A fault that ends the background task it happens in: the shared state is not managed, or a lock the
// task cannot do without is poisoned. It is thrown where the fault is found and caught, silently, at
// the top of the task's thread; it never crosses a thread and ends no other task.

#include <stdexcept>
#include <string>

#include "lib/app.hpp"

namespace korvane {

class TaskFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The managed state, or a TaskFault when there is none.
AppState& require_state(const App& app);

// Runs a task body, containing every fault it raises: the task ends and nothing else is affected.
template <class Body>
void run_task_contained(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        // Deliberately silent: a task ended by a fault writes no log line and is not restarted.
    }
}

}  // namespace korvane
