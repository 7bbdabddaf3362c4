// Kept apart from the other services: Xlib's headers define macros (Status, Bool, None) that clash
// with the program's own names.
#include "shell/x11_display.hpp"
#include "util/log.hpp"

#include <unistd.h>

#include <atomic>
#include <utility>

#include <X11/Xlib.h>

namespace korvane::shell {

namespace {

std::function<void()> lost_handler;
XIOErrorHandler earlier_handler = nullptr;

int handle_io_error(Display* display) {
    static std::atomic_flag handled = ATOMIC_FLAG_INIT;
    if (!handled.test_and_set()) {
        try {
            log_target("korvane_shell")->info("the X display is gone");
            if (lost_handler) lost_handler();
        } catch (...) {
        }
    }
    // GDK's handler says what happened and ends the process; Xlib would end it too if this returned.
    if (earlier_handler != nullptr) earlier_handler(display);
    _exit(1);
}

}  // namespace

void on_display_lost(std::function<void()> last_words) {
    lost_handler = std::move(last_words);
    const XIOErrorHandler previous = XSetIOErrorHandler(handle_io_error);
    if (previous != handle_io_error) earlier_handler = previous;
}

}  // namespace korvane::shell
