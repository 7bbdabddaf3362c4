#pragma once
// Recording stand-ins for every desktop service the commands, the tray and start-up reach.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/tray.hpp"
#include "platform/autostart.hpp"
#include "platform/clipboard.hpp"
#include "platform/event_sink.hpp"
#include "platform/global_hotkey.hpp"
#include "platform/idle_time.hpp"
#include "platform/main_window.hpp"
#include "platform/url_opener.hpp"
#include "settings/api_key_codec.hpp"
#include "util/sleeper.hpp"

namespace korvane::testing {

// What the desktop was asked, in order: "window:show", "event:focus-search null", "hotkey:register
// <key>", "autostart:enable", ...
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

class CountingSleeper final : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        waits_.push_back(duration);
    }
    std::vector<std::chrono::milliseconds> waits() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> waits_;
};

// Refuses the first `refusals` writes, then keeps what it is given.
class ScriptedClipboard final : public Clipboard {
public:
    int refusals = 0;
    int writes = 0;
    std::optional<std::string> content;
    std::optional<std::string> read_text() override { return content; }
    bool write_text(std::string_view text) override {
        ++writes;
        if (refusals > 0) {
            --refusals;
            return false;
        }
        content = std::string(text);
        return true;
    }
};

class NoIdleTime final : public IdleTime {
public:
    std::optional<std::uint64_t> idle_milliseconds() override { return std::nullopt; }
};

class RecordingWindow final : public MainWindow {
public:
    explicit RecordingWindow(Journal& journal) : journal_(journal) {}
    // nullopt: the window cannot tell.
    std::optional<bool> visible = false;
    bool set_physical_size(std::uint32_t w, std::uint32_t h) override {
        return record("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    bool set_physical_position(std::int32_t x, std::int32_t y) override {
        return record("position " + std::to_string(x) + "," + std::to_string(y));
    }
    bool unminimize() override { return record("unminimize"); }
    bool show() override {
        if (visible) visible = true;
        return record("show");
    }
    bool focus() override { return record("focus"); }
    bool hide() override {
        if (visible) visible = false;
        return record("hide");
    }
    std::optional<bool> is_visible() override { return visible; }

private:
    bool record(const std::string& request) {
        journal_.add("window:" + request);
        return true;
    }
    Journal& journal_;
};

class RecordingEvents final : public EventSink {
public:
    explicit RecordingEvents(Journal& journal) : journal_(journal) {}
    void emit(std::string_view event, std::string payload_json) override {
        journal_.add("event:" + std::string(event) + " " + payload_json);
    }

private:
    Journal& journal_;
};

// Accepts "ctrl+..." texts (the part after "ctrl+" is the key); `refuse` names keys another program
// holds. Keeps the handler of the bound key so that tests can press it.
class FakeHotkey final : public GlobalHotkey {
public:
    explicit FakeHotkey(Journal& journal) : journal_(journal) {}
    std::vector<std::string> refuse;
    std::optional<std::string> bound;
    std::function<void()> on_press;

    Result<std::string> parse(std::string_view text) override {
        if (!text.starts_with("ctrl+") || text.size() == 5) return fail("unknown key in \"" + std::string(text) + "\"");
        return std::string(text.substr(5));
    }
    Status unregister_all() override {
        journal_.add("hotkey:unregister_all");
        bound.reset();
        on_press = nullptr;
        return success();
    }
    Status register_key(const std::string& key, std::function<void()> handler) override {
        for (const std::string& held : refuse) {
            if (held == key) {
                journal_.add("hotkey:refused " + key);
                return fail("the key " + key + " is held by another program");
            }
        }
        journal_.add("hotkey:register " + key);
        bound = key;
        on_press = std::move(handler);
        return success();
    }

private:
    Journal& journal_;
};

class FakeAutostart final : public Autostart {
public:
    explicit FakeAutostart(Journal& journal) : journal_(journal) {}
    bool failing = false;
    bool enabled = false;
    Status enable() override { return change(true); }
    Status disable() override { return change(false); }
    bool is_enabled() override { return enabled; }

private:
    Status change(bool to) {
        journal_.add(to ? "autostart:enable" : "autostart:disable");
        if (failing) return fail("autostart entry not writable");
        enabled = to;
        return success();
    }
    Journal& journal_;
};

class RecordingOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;
    std::optional<std::string> failure;
    Status open(const std::string& url) override {
        if (failure) return fail(*failure);
        opened.push_back(url);
        return success();
    }
};

// Keeps the key readable in the file ("plain:<key>"), so that tests can see what was written.
class PlainCodec final : public ApiKeyCodec {
public:
    Result<std::string> protect(std::string_view key) override { return "plain:" + std::string(key); }
    std::string reveal(std::string_view stored) override {
        return stored.starts_with("plain:") ? std::string(stored.substr(6)) : std::string(stored);
    }
};

class FakeTray final : public TrayHost {
public:
    std::optional<std::string> failure;
    int created = 0;
    std::function<void(std::string_view)> on_menu_item;
    std::function<void(TrayIconEvent)> on_icon_event;
    Status create_tray(std::function<void(std::string_view)> menu, std::function<void(TrayIconEvent)> icon) override {
        if (failure) return fail(*failure);
        ++created;
        on_menu_item = std::move(menu);
        on_icon_event = std::move(icon);
        return success();
    }
};

}  // namespace korvane::testing
