#pragma once
// Recording stand-ins for the desktop services the background tasks use.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/event_sink.hpp"
#include "platform/idle_time.hpp"
#include "platform/main_window.hpp"
#include "util/sleeper.hpp"

namespace korvane::testing {

// What the window and the page received, in the order received: "window:show", "event:app-alert {...}".
class Journal {
public:
    void add(std::string line) {
        const std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Never sleeps: records each wait and runs an optional hook "during" it.
class RecordingSleeper final : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override {
        std::function<void()> hook;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            waits_.push_back(duration);
            hook = during_wait_;
        }
        if (hook) hook();
    }
    std::vector<std::chrono::milliseconds> waits() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return waits_;
    }
    void clear() {
        const std::lock_guard<std::mutex> hold(mutex_);
        waits_.clear();
    }
    void set_during_wait(std::function<void()> hook) {
        const std::lock_guard<std::mutex> hold(mutex_);
        during_wait_ = std::move(hook);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> waits_;
    std::function<void()> during_wait_;
};

// For loops on their own threads: records each wait and lets it pass at once while the budget lasts;
// past it, a wait blocks until open() (or more budget), so that no loop spins on without end.
class GatedSleeper final : public Sleeper {
public:
    explicit GatedSleeper(std::size_t budget) : budget_(budget) {}
    void sleep_for(std::chrono::milliseconds duration) override {
        std::unique_lock<std::mutex> hold(mutex_);
        waits_.push_back(duration);
        changed_.notify_all();
        changed_.wait(hold, [&] { return open_ || budget_ > 0; });
        if (!open_) --budget_;
    }
    // Lets every wait pass from now on.
    void open() {
        const std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits (for real, bounded) until `count` waits have been asked for; false on time-out.
    bool wait_for_waits(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, limit, [&] { return waits_.size() >= count; });
    }
    std::vector<std::chrono::milliseconds> waits() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> waits_;
    std::size_t budget_;
    bool open_ = false;
};

// Gives the scripted contents in turn, then keeps giving the last one. nullopt stands for a clipboard
// that holds no text (an image) or cannot be read.
class FakeClipboard final : public Clipboard {
public:
    void set(std::optional<std::string> content) {
        const std::lock_guard<std::mutex> hold(mutex_);
        content_ = std::move(content);
    }
    std::optional<std::string> read_text() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        ++reads_;
        return content_;
    }
    bool write_text(std::string_view text) override {
        set(std::string(text));
        return true;
    }
    int reads() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return reads_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> content_;
    int reads_ = 0;
};

class FakeIdleTime final : public IdleTime {
public:
    std::optional<std::uint64_t> milliseconds;
    std::optional<std::uint64_t> idle_milliseconds() override { return milliseconds; }
};

// Records the requests into the journal; answers `accepts` to each.
class FakeWindow final : public MainWindow {
public:
    explicit FakeWindow(Journal& journal) : journal_(journal) {}
    bool accepts = true;
    bool set_physical_size(std::uint32_t, std::uint32_t) override { return record("set_physical_size"); }
    bool set_physical_position(std::int32_t, std::int32_t) override { return record("set_physical_position"); }
    bool unminimize() override { return record("unminimize"); }
    bool show() override { return record("show"); }
    bool focus() override { return record("focus"); }

private:
    bool record(std::string_view request) {
        journal_.add("window:" + std::string(request));
        return accepts;
    }
    Journal& journal_;
};

// Records every event into the journal as "event:<name> <payload>"; an optional hook sees each one as
// it is sent.
class FakeEvents final : public EventSink {
public:
    explicit FakeEvents(Journal& journal) : journal_(journal) {}
    void emit(std::string_view event, std::string payload_json) override {
        if (on_emit) on_emit(event, payload_json);
        journal_.add("event:" + std::string(event) + " " + payload_json);
    }
    std::function<void(std::string_view, const std::string&)> on_emit;

private:
    Journal& journal_;
};

}  // namespace korvane::testing
