#pragma once

namespace korvane::shell {

// True when GDK runs on X11 (global hot-keys and idle time need it). Main thread only.
bool default_display_is_x11();

}  // namespace korvane::shell
