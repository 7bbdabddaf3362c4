#pragma once

#include <functional>

namespace korvane::shell {

// True when GDK runs on X11 (global hot-keys and idle time need it). Main thread only.
bool default_display_is_x11();

// Once GDK has opened its display, main thread: when the connection to the X server is lost,
// `last_words` runs (once, inside the failing X call, which must not reach X again), then GDK's own
// handler reports the loss and ends the process with status 1.
void on_display_lost(std::function<void()> last_words);

}  // namespace korvane::shell
