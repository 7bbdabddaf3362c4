#pragma once
// The thread body shared by the background loops: cycles (a wait, then a pass) for ever, until a
// stop is requested. A fault that escapes a cycle ends this loop alone, with one error line.

#include <stop_token>
#include <string_view>

#include "tasks/task_fault.hpp"

namespace korvane {

// `Loop` offers run_cycle(const std::stop_token&): its wait, then (unless a stop was requested
// meanwhile) its pass.
template <class Loop>
void drive_loop(std::string_view name, const std::stop_token& stop, Loop& loop) noexcept {
    run_task_contained(name, [&] {
        while (!stop.stop_requested()) loop.run_cycle(stop);
    });
}

}  // namespace korvane
