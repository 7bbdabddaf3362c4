#pragma once
// While the user is away from keyboard and mouse, sends the oldest unprocessed entries to the chat
// service in one clean-up request and stores what comes back, so that captured texts get their
// title, category and tags without costing network time while the user works.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

#include "lib/app.hpp"
#include "tasks/batch_isolation.hpp"
#include "tasks/repeated_warning.hpp"

namespace korvane {

class IdleLoop {
public:
    static constexpr std::chrono::milliseconds kWait = std::chrono::seconds(10);

    explicit IdleLoop(App app) : app_(std::move(app)) {}

    // Whole seconds since the last input; 0 when the system cannot tell.
    static std::uint64_t idle_seconds(std::optional<std::uint64_t> idle_milliseconds);
    // idleThresholdMin in seconds, or nullopt when that does not fit in 64 bits.
    static std::optional<std::uint64_t> threshold_seconds(std::uint64_t threshold_minutes);

    // Waits 10 s, then runs a pass.
    void run_cycle(const std::stop_token& stop);
    // One pass: settings copy, idle test, at most one clean-up request of up to 20 entries.
    void run_pass();

    // Entries this loop no longer offers to the service, until the program restarts.
    const std::set<std::int64_t>& passed_over() const { return isolation_.passed_over(); }

private:
    App app_;
    BatchIsolation isolation_;
    RepeatedWarning listing_warning_{"listing pending entries"};
    RepeatedWarning request_warning_{"idle clean-up"};
};

// The loop's thread body: cycles until a stop is requested or a fault ends it.
void idle_loop(App app, const std::stop_token& stop);

}  // namespace korvane
