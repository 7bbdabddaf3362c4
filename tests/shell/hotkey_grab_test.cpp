/*
 * Tests how hotkey grabs are matched and expanded across X's lock modifiers. is_hotkey_press takes
 * the grabs, a key event's keycode and state, and a mask of lock bits. It is expected to ignore
 * those locks and the pointer-button and keyboard-group bits, while the other modifiers must match
 * exactly. grabs_with_lock_modifiers expands each grab into one for every subset of the lock mask,
 * so the grab still fires with Caps Lock or Num Lock on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/logic/hotkey_grab.hpp"

namespace korvane::shell {
namespace {

// X's core modifier bits.
constexpr unsigned shift = 1u << 0, lock = 1u << 1, control = 1u << 2, mod1 = 1u << 3, mod2 = 1u << 4,
                   mod4 = 1u << 6;
// Bits outside the modifier set: a held pointer button and the keyboard group, which presses may
// carry and still match.
constexpr unsigned button1 = 1u << 8, second_group = 1u << 13;
// The lock mask passed to every call here: Caps Lock plus Mod2 as Num Lock.
constexpr unsigned caps_and_num_lock = lock | mod2;

constexpr unsigned k_key = 45, five_key = 14, f5_key = 71;

struct Press {
    const char* what;
    unsigned keycode;
    unsigned state;
    bool is_hotkey;
};

TEST(HotkeyGrab, AShiftedHotkeyIsMatchedByItsKeyWhateverTheLocks) {
    const std::vector<KeyGrab> ctrl_shift_k{{k_key, control | shift}};
    const Press presses[] = {
        {"ctrl+shift+k", k_key, control | shift, true},
        {"with Caps Lock on", k_key, control | shift | lock, true},
        {"with Num Lock on", k_key, control | shift | mod2, true},
        {"with both locks on", k_key, control | shift | lock | mod2, true},
        {"while a mouse button is down", k_key, control | shift | button1, true},
        {"in the second keyboard group", k_key, control | shift | second_group, true},
        {"without Shift", k_key, control, false},
        {"without Shift, Caps Lock on", k_key, control | lock, false},
        {"with Alt as well", k_key, control | shift | mod1, false},
        {"with Super as well", k_key, control | shift | mod4, false},
        {"another key", five_key, control | shift, false},
    };
    for (const Press& press : presses) {
        // A missing Shift, or an extra Alt or Super, makes a press fail even when the key is
        // right; Shift is not one of the locks.
        EXPECT_EQ(is_hotkey_press(ctrl_shift_k, press.keycode, press.state, caps_and_num_lock), press.is_hotkey)
            << press.what;
    }
}

TEST(HotkeyGrab, AnyOfSeveralKeysMatches) {
    // A symbol on two keys (or one key needing Shift for it) gives one grab each.
    const std::vector<KeyGrab> keys{{five_key, control | shift}, {f5_key, control}};
    EXPECT_TRUE(is_hotkey_press(keys, five_key, control | shift | lock, caps_and_num_lock));
    EXPECT_TRUE(is_hotkey_press(keys, f5_key, control | mod2, caps_and_num_lock));
    EXPECT_FALSE(is_hotkey_press(keys, f5_key, control | shift, caps_and_num_lock));
    // With no grabs, nothing matches.
    EXPECT_FALSE(is_hotkey_press({}, f5_key, control, caps_and_num_lock));
}

TEST(HotkeyGrab, EveryKeyIsGrabbedWithEveryCombinationOfTheLocks) {
    const std::vector<KeyGrab> keys{{k_key, control | shift}, {f5_key, mod1}};
    // Two lock bits give four subsets, so each of the two grabs becomes four: eight in all.
    auto grabs = grabs_with_lock_modifiers(keys, caps_and_num_lock);
    std::vector<KeyGrab> expected{
        {k_key, control | shift}, {k_key, control | shift | lock},
        {k_key, control | shift | mod2}, {k_key, control | shift | lock | mod2},
        {f5_key, mod1}, {f5_key, mod1 | lock}, {f5_key, mod1 | mod2}, {f5_key, mod1 | lock | mod2},
    };
    // The output order is not pinned, so both sides are sorted by keycode and then by modifiers
    // before they are compared.
    const auto order = [](const KeyGrab& a, const KeyGrab& b) {
        return a.keycode != b.keycode ? a.keycode < b.keycode : a.modifiers < b.modifiers;
    };
    std::sort(grabs.begin(), grabs.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(grabs, expected);

    // No Num Lock on this keyboard: Caps Lock alone.
    EXPECT_EQ(grabs_with_lock_modifiers(std::vector<KeyGrab>{{k_key, control}}, lock).size(), 2u);
    EXPECT_EQ(grabs_with_lock_modifiers(std::vector<KeyGrab>{{k_key, control}}, 0).size(), 1u);
}

}  // namespace
}  // namespace korvane::shell
