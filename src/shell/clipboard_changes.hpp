#pragma once
// Each change of the CLIPBOARD selection as the X server reports it (XFixes selection events: a new
// owner, which every new copy makes, or the owner's window or connection gone), told on the main
// thread as it comes, so that the copy can be read before the next one replaces it.

#include <atomic>
#include <functional>

namespace korvane::shell {

class ClipboardChanges {
public:
    // Main thread, once GTK runs: `on_change` is called on the main thread for every change from
    // here on. False when the display cannot report changes (no XFixes, or not X11).
    bool start(std::function<void()> on_change);
    // Any thread.
    bool watching() const { return watching_.load(); }

private:
    std::atomic<bool> watching_{false};
    std::function<void()> on_change_;
    int event_base_ = 0;
    unsigned long window_ = 0;
    unsigned long selection_ = 0;

    friend struct ClipboardChangesFilter;
};

}  // namespace korvane::shell
