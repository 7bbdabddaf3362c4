#pragma once
// Whether the CLIPBOARD selection may have changed since it was last read, as the X server reports
// it (XFixes selection events: a new owner, which every new copy makes, or the owner's window or
// connection gone). Lets the capture loop skip the read, and every X request with it, while the
// clipboard is left alone.

#include <atomic>

namespace korvane::shell {

class ClipboardChanges {
public:
    // Main thread, once GTK runs. False when the display cannot report changes (no XFixes, or not
    // X11): take() then always answers true.
    bool start();

    // Any thread: true when a change was reported since the last take (or nothing can be told);
    // clears the mark.
    bool take() {
        if (!watching_.load()) return true;
        return changed_.exchange(false);
    }
    // A read that did not finish leaves the clipboard to be read again.
    void mark() { changed_.store(true); }

private:
    std::atomic<bool> watching_{false};
    std::atomic<bool> changed_{true};  // nothing read yet
    int event_base_ = 0;
    unsigned long window_ = 0;
    unsigned long selection_ = 0;

    friend struct ClipboardChangesFilter;
};

}  // namespace korvane::shell
