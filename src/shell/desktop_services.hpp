#pragma once
// The Linux implementations of the core's desktop interfaces that need GTK or X11: clipboard, idle
// time and the default browser (the global hot-key is in x11_hotkey.hpp). Calls made off the main thread
// are carried out there.

#include <functional>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/idle_time.hpp"
#include "platform/url_opener.hpp"
#include "shell/clipboard_changes.hpp"

namespace korvane::shell {

// The CLIPBOARD selection (what Ctrl+C copies), as UTF-8 text. A text whose owner offers the target
// x-kde-passwordManagerHint with the value "secret" (a password manager's copy) is not read: the
// read fails as for a clipboard without text.
class GtkClipboardText final : public Clipboard {
public:
    // Main thread, once GTK runs: from here on take_change() tells what the X server reports.
    void watch_changes() { changes_.start(); }
    bool take_change() override { return changes_.take(); }
    std::optional<std::string> read_text() override;
    bool write_text(std::string_view text) override;

private:
    ClipboardChanges changes_;
};

// The XScreenSaver extension on GDK's X display.
class X11IdleTime final : public IdleTime {
public:
    std::optional<std::uint64_t> idle_milliseconds() override;
};

class DefaultBrowser final : public UrlOpener {
public:
    Status open(const std::string& url) override;
};

}  // namespace korvane::shell
