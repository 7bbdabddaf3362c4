/*
 * Tracks the work admitted before the program ends so that exit can wait for it. admit records a
 * label under the mutex and returns a Pass whose release removes that entry and wakes waiters once
 * none remain. close_and_wait sets ending_ so that later admits are refused, waits up to a limit,
 * and returns the labels still held.
 */
#include "lib/shutdown.hpp"

#include <algorithm>
#include <utility>

#include "lib/app.hpp"
#include "util/log.hpp"

namespace korvane {

Shutdown::Pass::Pass(Pass&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), slot_(other.slot_) {}

Shutdown::Pass& Shutdown::Pass::operator=(Pass&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        slot_ = other.slot_;
    }
    return *this;
}

void Shutdown::Pass::release() noexcept {
    Shutdown* owner = std::exchange(owner_, nullptr);
    if (owner == nullptr) return;
    const std::lock_guard<std::mutex> hold(owner->mutex_);
    owner->running_.erase(slot_);
    if (owner->running_.empty()) owner->released_.notify_all();
}

std::optional<Shutdown::Pass> Shutdown::admit(std::string_view what) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (ending_) return std::nullopt;
    // Each admission adds its own entry at the end, even for a repeated label. This keeps
    // admission order and lets describe count repeats.
    return Pass(this, running_.emplace(running_.end(), what));
}

bool Shutdown::ending() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return ending_;
}

std::vector<std::string> Shutdown::unfinished() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return {running_.begin(), running_.end()};
}

std::vector<std::string> Shutdown::close_and_wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    // Setting ending_ under the lock that admit takes means no pass is granted once the wait
    // begins. The predicate ends the wait early when running_ empties.
    ending_ = true;
    released_.wait_for(hold, limit, [&] { return running_.empty(); });
    return {running_.begin(), running_.end()};
}

std::optional<Shutdown::Pass> admit_work(const App& app, std::string_view what) {
    // Without a Shutdown, work is never refused.
    if (app.shutdown == nullptr) return Shutdown::Pass();
    return app.shutdown->admit(what);
}

namespace {

// "add_entry (2), clipboard capture": each kind once, in the order first accepted.
std::string describe(const std::vector<std::string>& unfinished) {
    // For example, "add_entry", "clipboard capture", "add_entry" gives "add_entry (2), clipboard
    // capture".
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& what : unfinished) {
        auto found = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == what; });
        if (found == counted.end()) {
            counted.emplace_back(what, 1);
        } else {
            ++found->second;
        }
    }
    std::string text;
    for (const auto& [what, count] : counted) {
        if (!text.empty()) text += ", ";
        text += what;
        if (count > 1) text += " (" + std::to_string(count) + ")";
    }
    return text;
}

}  // namespace

bool finish_accepted_work(Shutdown& shutdown, std::chrono::milliseconds limit) {
    const std::vector<std::string> unfinished = shutdown.close_and_wait(limit);
    if (unfinished.empty()) return true;
    log_target("korvane_lib")
        ->warn("quitting without the writes still unfinished after {} ms: {}", limit.count(), describe(unfinished));
    return false;
}

}  // namespace korvane
