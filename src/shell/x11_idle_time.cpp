// Kept apart from the other services: Xlib's headers define macros (Status, Bool, None) that clash
// with the program's own names.
// Our headers come first, before Xlib's macros exist.
#include "shell/desktop_services.hpp"
#include "shell/main_thread.hpp"
#include "shell/x11_display.hpp"

#include <chrono>
#include <memory>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace korvane::shell {

namespace {

constexpr auto main_thread_timeout = std::chrono::seconds(5);

}  // namespace

bool default_display_is_x11() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

std::optional<std::uint64_t> X11IdleTime::idle_milliseconds() {
    auto query = []() -> std::optional<std::uint64_t> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
        Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
        int event_base = 0, error_base = 0;
        if (!XScreenSaverQueryExtension(xdisplay, &event_base, &error_base)) return std::nullopt;
        std::unique_ptr<XScreenSaverInfo, int (*)(void*)> info(XScreenSaverAllocInfo(), XFree);
        if (!info || !XScreenSaverQueryInfo(xdisplay, DefaultRootWindow(xdisplay), info.get())) {
            return std::nullopt;
        }
        return std::uint64_t(info->idle);
    };
    // Xlib on GDK's display is not safe from other threads.
    if (on_main_thread()) return query();
    return call_on_main_and_wait<std::optional<std::uint64_t>>(query, main_thread_timeout).value_or(std::nullopt);
}

}  // namespace korvane::shell
