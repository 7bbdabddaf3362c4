#pragma once
// Where the window may stand on the monitors present now (physical pixels): a restored position
// is used only where enough of the window can be grabbed, and a position the page asks for is
// brought onto the screens.

#include <cstdint>
#include <vector>

namespace korvane::shell {

struct ScreenRect {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
};

struct ScreenPoint {
    std::int64_t x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// True when a window `width` wide at `position` has its top edge on one of `monitors`
// with enough of its width there to be grabbed and moved.
bool position_is_reachable(ScreenPoint position, std::int64_t width, const std::vector<ScreenRect>& monitors);

// The nearest position to (x, y) at which the window lies within one monitor (at its top-left
// corner where the window is larger); any finite or infinite number is accepted. (x, y) itself
// when no monitor is known.
ScreenPoint clamp_to_monitors(double x, double y, std::int64_t width, std::int64_t height,
                              const std::vector<ScreenRect>& monitors);

}  // namespace korvane::shell
