#pragma once
// The Linux implementations of the core's desktop interfaces that need GTK or X11: clipboard, idle
// time and the default browser (the global hot-key is in x11_hotkey.hpp). Calls made off the main thread
// are carried out there.

#include <cstdint>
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
    // Main thread, once GTK runs: from here on each copy the X server reports is read as it is
    // made, and the copies are fed to the capture loop.
    void watch_changes();
    CopyFeed* copy_feed() override { return changes_.watching() ? &feed_ : nullptr; }
    std::optional<std::string> read_text() override;
    bool write_text(std::string_view text) override;

private:
    // Main thread: asks the owner for its text (the hint first) without waiting for the answer.
    void start_read(std::uint64_t read);

    CopyFeed feed_;
    CopyReads reads_{feed_, [this](std::uint64_t read) { start_read(read); }};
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
