#include <gtest/gtest.h>

#include "shell/logic/key_sightings.hpp"

namespace korvane::shell {
namespace {

KeyEventId press(std::uint32_t time, std::uint32_t keyval) { return {true, time, 40, keyval, 0}; }
KeyEventId release(std::uint32_t time, std::uint32_t keyval) { return {false, time, 40, keyval, 0}; }

TEST(KeySightings, AKeyThePageLeftAloneComesBackWithoutBeingSentAgain) {
    KeySightings view;
    view.seen_by_view(press(100, 'x'));  // to the page
    view.seen_by_view(press(100, 'x'));  // back from the page, on to the window's own bindings
    EXPECT_FALSE(view.passed_without_the_page(press(100, 'x')));
}

TEST(KeySightings, AKeyTheViewPassedOnAtOnceWasSwallowed) {
    KeySightings view;
    // Esc went to the page, which hid the window; the view never had it back.
    view.seen_by_view(press(100, 0xff1b));
    // The first key after the window came back passes straight through.
    view.seen_by_view(press(900, 'k'));
    EXPECT_TRUE(view.passed_without_the_page(press(900, 'k')));
    EXPECT_FALSE(view.passed_without_the_page(release(950, 'k')));

    // Sent back to the view, it reaches the page; if the page leaves it alone it comes back once more.
    view.seen_by_view(press(900, 'k'));
    view.seen_by_view(press(900, 'k'));
    EXPECT_FALSE(view.passed_without_the_page(press(900, 'k')));
}

TEST(KeySightings, KeysAreToldApartByEveryField) {
    KeySightings view;
    view.seen_by_view(press(100, 'a'));
    view.seen_by_view(press(100, 'a'));
    const KeyEventId others[] = {
        release(100, 'a'), press(101, 'a'), press(100, 'b'), {true, 100, 41, 'a', 0}, {true, 100, 40, 'a', 1},
    };
    for (const KeyEventId& other : others) {
        view.seen_by_view(other);
        EXPECT_TRUE(view.passed_without_the_page(other)) << other.time << " " << other.keyval;
    }
    EXPECT_FALSE(view.passed_without_the_page(press(100, 'a')));
}

TEST(KeySightings, AKeyTheViewNeverHadIsLeftAlone) {
    KeySightings view;
    EXPECT_FALSE(view.passed_without_the_page(press(5, 'q')));
    // Keys the page handled never come back: the oldest are forgotten.
    view.seen_by_view(press(1, 'q'));
    for (std::uint32_t time = 2; time < 200; ++time) view.seen_by_view(press(time, 'w'));
    EXPECT_FALSE(view.passed_without_the_page(press(1, 'q')));
    EXPECT_TRUE(view.passed_without_the_page(press(199, 'w')));
}

}  // namespace
}  // namespace korvane::shell
