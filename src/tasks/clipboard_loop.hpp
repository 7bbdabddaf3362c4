#pragma once
// Watches the clipboard and stores every new text as an entry with the source "clipboard". A text
// counts as new when its hash differs from the last one that was stored or refused as a duplicate;
// a failed store is tried again at the next pass. Where the desktop reads each copy as it is made,
// the loop stores those copies in order as soon as they come, and reads the clipboard itself only
// to retry a failed store or where a copy could not be read; elsewhere it reads it on every pass.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "lib/app.hpp"
#include "tasks/repeated_warning.hpp"
#include "settings/settings.hpp"

namespace korvane {

class ClipboardLoop {
public:
    explicit ClipboardLoop(App app) : app_(std::move(app)) {}

    // pollIntervalMs, but never less than 200 ms.
    static std::chrono::milliseconds poll_interval(const Settings& settings);
    // Duplicates are refused within one day, unless dedupScope is exactly "all".
    static bool per_day_dedup(const Settings& settings);

    // Takes the settings copy, waits its interval (or until a copy comes), then captures with that
    // copy's de-duplication.
    void run_cycle(const std::stop_token& stop);
    // The pass after the wait: each copy that came, or the clipboard's text where it must be read.
    void capture(bool per_day);

    // The hash of the text last stored or refused as a duplicate.
    const std::optional<std::string>& last_hash() const { return last_hash_; }

private:
    // One text as a pass's read gives it: trim, compare hashes, store.
    void offer(const std::optional<std::string>& text, bool per_day);

    App app_;
    std::optional<std::string> last_hash_;
    RepeatedWarning store_warning_{"clipboard capture"};
    bool retry_store_ = false;
};

// The loop's thread body: cycles until a stop is requested or a fault ends it.
void clipboard_loop(App app, const std::stop_token& stop);

}  // namespace korvane
