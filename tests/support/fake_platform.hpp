#pragma once
// Recording stand-ins for the desktop services the core reaches through its platform interfaces:
// clipboard, idle time, events to the page, the main window and the waits. Shared by the command and
// task tests and the task benchmark.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/event_sink.hpp"
#include "platform/idle_time.hpp"
#include "platform/main_window.hpp"
#include "util/sleeper.hpp"

namespace korvane::testing {

// What the desktop was asked and the page received, in order: "window:show", "event:focus-search
// null", "hotkey:register <key>", "autostart:enable", ... Safe to add to from the task threads.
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
    void clear() {
        const std::lock_guard<std::mutex> hold(mutex_);
        lines_.clear();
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

// Holds one content, which reads give until it is set again or written. nullopt stands for a
// clipboard that holds no text (an image) or cannot be read. Writes can be made to fail, as when
// another program holds the clipboard. Setting or writing a content is a copy, which the desktop
// reads as it is made and hands to the copy feed; a clipboard that cannot watch
// (watch_changes(false)) has no feed and is read on every pass.
class FakeClipboard final : public Clipboard {
public:
    void set(std::optional<std::string> content) {
        const std::lock_guard<std::mutex> hold(mutex_);
        content_ = std::move(content);
        if (watching_) feed_.add(content_);
    }
    void watch_changes(bool watching) {
        const std::lock_guard<std::mutex> hold(mutex_);
        watching_ = watching;
    }
    std::optional<std::string> content() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return content_;
    }
    // The next `count` writes fail and change nothing.
    void refuse_writes(int count) {
        const std::lock_guard<std::mutex> hold(mutex_);
        refusals_ = count;
    }
    CopyFeed* copy_feed() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return watching_ ? &feed_ : nullptr;
    }
    std::optional<std::string> read_text() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        ++reads_;
        return content_;
    }
    bool write_text(std::string_view text) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        ++writes_;
        if (refusals_ > 0) {
            --refusals_;
            return false;
        }
        content_ = std::string(text);
        if (watching_) feed_.add(content_);
        return true;
    }
    int reads() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return reads_;
    }
    // Every write asked for, refused ones included.
    int writes() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return writes_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> content_;
    CopyFeed feed_;
    bool watching_ = true;
    int refusals_ = 0;
    int reads_ = 0;
    int writes_ = 0;
};

// nullopt (the system cannot tell) until a test sets a time.
class FakeIdleTime final : public IdleTime {
public:
    std::optional<std::uint64_t> milliseconds;
    std::optional<std::uint64_t> idle_milliseconds() override { return milliseconds; }
};

// Records each request into the journal ("window:show", "window:size 800x600") and answers `accepts`
// to each. Keeps the visibility that showing and hiding change, for the callers that toggle.
class FakeWindow final : public MainWindow {
public:
    explicit FakeWindow(Journal& journal) : journal_(journal) {}
    bool accepts = true;

    // nullopt: the window cannot tell; showing and hiding then leave it so.
    void set_visible(std::optional<bool> visible) {
        const std::lock_guard<std::mutex> hold(mutex_);
        visible_ = visible;
    }
    bool set_physical_size(std::uint32_t w, std::uint32_t h) override {
        return record("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    bool set_physical_position(std::int32_t x, std::int32_t y) override {
        return record("position " + std::to_string(x) + "," + std::to_string(y));
    }
    bool unminimize() override { return record("unminimize"); }
    bool show() override {
        change_visibility(true);
        return record("show");
    }
    bool focus() override { return record("focus"); }
    bool hide() override {
        change_visibility(false);
        return record("hide");
    }
    std::optional<bool> is_visible() override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return visible_;
    }

private:
    void change_visibility(bool to) {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (visible_) visible_ = to;
    }
    bool record(const std::string& request) {
        journal_.add("window:" + request);
        return accepts;
    }
    Journal& journal_;
    // The task threads show the window for their alerts while a test may look.
    mutable std::mutex mutex_;
    std::optional<bool> visible_ = false;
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
