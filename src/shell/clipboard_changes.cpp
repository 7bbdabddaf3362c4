// Kept apart from the other services: Xlib's headers define macros (Status, Bool, None) that clash
// with the program's own names. Our headers come first, before Xlib's macros exist.
#include "shell/clipboard_changes.hpp"
#include "shell/main_thread.hpp"
#include "util/log.hpp"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace korvane::shell {

struct ClipboardChangesFilter {
    // Runs on the main thread for every X event before GDK sees it; only the events this watch
    // asked for (on the root window, which GDK does not watch for selections) are taken out.
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
        auto* self = static_cast<ClipboardChanges*>(data);
        const auto* event = static_cast<const XEvent*>(xevent);
        if (event->type != self->event_base_ + XFixesSelectionNotify) return GDK_FILTER_CONTINUE;
        const auto* notify = reinterpret_cast<const XFixesSelectionNotifyEvent*>(event);
        if (notify->window != self->window_ || notify->selection != self->selection_) return GDK_FILTER_CONTINUE;
        // Acted on in a turn of the main loop of its own, outside GDK's handling of X events.
        post_to_main([self] { self->on_change_(); });
        return GDK_FILTER_REMOVE;
    }
};

bool ClipboardChanges::start(std::function<void()> on_change) {
    if (watching_.load()) return true;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(xdisplay, &event_base, &error_base) || !XFixesQueryVersion(xdisplay, &major, &minor) ||
        major < 1) {
        log_target("korvane_shell")->info("the X server cannot report clipboard changes (no XFixes): "
                                          "the clipboard is read on every pass");
        return false;
    }
    on_change_ = std::move(on_change);
    event_base_ = event_base;
    window_ = gdk_x11_get_default_root_xwindow();
    selection_ = gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD");
    gdk_window_add_filter(nullptr, ClipboardChangesFilter::filter, this);
    XFixesSelectSelectionInput(xdisplay, window_, selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(xdisplay);
    watching_.store(true);
    return true;
}

}  // namespace korvane::shell
