#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "shell/logic/window_placement.hpp"

namespace korvane::shell {
namespace {

// One 1280 x 800 screen, and the same with a 1920 x 1080 monitor to its right.
const std::vector<ScreenRect> one_screen{{0, 0, 1280, 800}};
const std::vector<ScreenRect> two_screens{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};

TEST(WindowPlacement, RestoredPositionMustLeaveTheWindowGrabbable) {
    const struct {
        ScreenPoint position;
        const std::vector<ScreenRect>* monitors;
        bool reachable;
    } cases[] = {
        {{260, 120}, &one_screen, true},
        {{3000, 200}, &two_screens, true},    // on the second monitor
        {{3000, 200}, &one_screen, false},    // that monitor was removed
        {{3000, 2000}, &one_screen, false},
        {{-660, 100}, &one_screen, true},     // 100 px of the top edge on screen
        {{-661, 100}, &one_screen, false},
        {{1180, 100}, &one_screen, true},     // 100 px of the top edge on screen
        {{1181, 100}, &one_screen, false},
        {{200, -1}, &one_screen, false},      // top edge above the screen
        {{200, 760}, &one_screen, true},
        {{200, 761}, &one_screen, false},
        {{200, 100}, nullptr, false},
    };
    const std::vector<ScreenRect> none;
    for (const auto& c : cases) {
        EXPECT_EQ(position_is_reachable(c.position, 760, c.monitors ? *c.monitors : none), c.reachable)
            << c.position.x << "," << c.position.y;
    }
}

TEST(WindowPlacement, RequestedPositionIsBroughtOntoTheNearestMonitor) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        const std::vector<ScreenRect>& monitors;
        ScreenPoint expected;
    } cases[] = {
        {100, 50, one_screen, {100, 50}},
        {1e12, 1e12, one_screen, {520, 240}},
        {-1e12, -1e12, one_screen, {0, 0}},
        {1e12, -1e12, two_screens, {1280 + 1920 - 760, 0}},
        {inf, 300, two_screens, {1280 + 1920 - 760, 300}},
        {std::nan(""), 10, one_screen, {0, 10}},
        {1400.4, 900, two_screens, {1400, 520}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_to_monitors(c.x, c.y, 760, 560, c.monitors), c.expected) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace korvane::shell
