#pragma once
// Recording stand-ins for the desktop services only the commands, the tray and start-up reach; the
// ones the background tasks share are in support/fake_platform.hpp.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/tray.hpp"
#include "platform/autostart.hpp"
#include "platform/global_hotkey.hpp"
#include "platform/url_opener.hpp"
#include "settings/api_key_codec.hpp"
#include "support/fake_platform.hpp"
#include "util/result.hpp"

namespace korvane::testing {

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

// Keeps the key readable in the file ("plain:<key>"), so that tests can see what was written. While
// `unavailable` is set, a "plain:" value cannot be revealed, as under a locked keyring.
class PlainCodec final : public ApiKeyCodec {
public:
    std::optional<std::string> unavailable;
    int reveals = 0;

    Result<std::string> protect(std::string_view key) override { return "plain:" + std::string(key); }
    RevealedKey reveal(std::string_view stored) override {
        ++reveals;
        if (!stored.starts_with("plain:")) return {std::string(stored), {}};
        if (unavailable) return {{}, *unavailable};
        return {std::string(stored.substr(6)), {}};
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
