/*
 * Checks and repairs a saved window position against the monitors. position_is_reachable asks
 * whether some monitor shows enough of the window's top edge to drag it. clamp_to_monitors moves a
 * point onto the monitor nearest to it, keeping the whole window on that monitor where it fits.
 */
#include "shell/logic/window_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::shell {

namespace {

// How much of the window's top edge must be on a monitor for the user to take hold of it.
constexpr std::int64_t grab_width = 100, grab_height = 40;

// The squared distance from the point to the rectangle, 0 inside or on its edge; comparing squares
// needs no square root.
double distance_squared(double x, double y, const ScreenRect& m) {
    const double dx = x < double(m.x) ? double(m.x) - x : x > double(m.x + m.width) ? x - double(m.x + m.width) : 0;
    const double dy = y < double(m.y) ? double(m.y) - y : y > double(m.y + m.height) ? y - double(m.y + m.height) : 0;
    return dx * dx + dy * dy;
}

// NaN goes to the low bound, and values at or beyond either bound return that bound before
// rounding, so llround only sees values inside the range.
std::int64_t clamp_axis(double value, std::int64_t low, std::int64_t high) {
    if (std::isnan(value)) return low;
    if (value <= double(low)) return low;
    if (value >= double(high)) return high;
    return std::int64_t(std::llround(value));
}

}  // namespace

bool position_is_reachable(ScreenPoint position, std::int64_t width, const std::vector<ScreenRect>& monitors) {
    // A window narrower than 100 must show its whole width: width 60 needs 60, width 800 needs
    // 100.
    const std::int64_t needed = std::min(width, grab_width);
    for (const ScreenRect& m : monitors) {
        const std::int64_t overlap =
            std::min(position.x + width, m.x + m.width) - std::max(position.x, m.x);
        // The top edge must be at least 40 pixels above the monitor's bottom: on a monitor at y 0
        // with height 1080, any y from 0 to 1040 counts.
        const bool top_on_monitor = position.y >= m.y && position.y <= m.y + m.height - grab_height;
        if (top_on_monitor && overlap >= needed) return true;
    }
    return false;
}

ScreenPoint clamp_to_monitors(double x, double y, std::int64_t width, std::int64_t height,
                              const std::vector<ScreenRect>& monitors) {
    if (monitors.empty()) {
        // With no monitors known, only the signed 32-bit range is enforced.
        constexpr double limit = double(std::numeric_limits<std::int32_t>::max());
        return {clamp_axis(x, -std::int64_t(limit), std::int64_t(limit)),
                clamp_axis(y, -std::int64_t(limit), std::int64_t(limit))};
    }
    // Far enough for any screen, near enough that distances stay finite.
    constexpr double far = 1e15;
    const double px = std::isnan(x) ? 0 : std::clamp(x, -far, far), py = std::isnan(y) ? 0 : std::clamp(y, -far, far);
    const ScreenRect* nearest = &monitors.front();
    for (const ScreenRect& m : monitors) {
        // The strict less-than keeps the earlier monitor on a tie, so a point inside two
        // overlapping monitors goes to the first of them.
        if (distance_squared(px, py, m) < distance_squared(px, py, *nearest)) nearest = &m;
    }
    const ScreenRect& m = *nearest;
    // A window larger than the monitor is pinned to its top-left corner: width 2000 on a 1920-wide
    // monitor at x 0 gives x 0.
    return {clamp_axis(px, m.x, m.x + std::max<std::int64_t>(0, m.width - width)),
            clamp_axis(py, m.y, m.y + std::max<std::int64_t>(0, m.height - height))};
}

}  // namespace korvane::shell
