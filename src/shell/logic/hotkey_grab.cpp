/*
 * Expands the hot-key grabs over every lock-modifier combination, and matches reported presses
 * with the lock bits masked out; both functions must get the same lock_modifiers.
 */
#include "shell/logic/hotkey_grab.hpp"

#include <algorithm>

namespace korvane::shell {

std::vector<KeyGrab> grabs_with_lock_modifiers(std::span<const KeyGrab> keys, unsigned lock_modifiers) {
    lock_modifiers &= x_core_modifier_bits;
    std::vector<KeyGrab> grabs;
    for (const KeyGrab& key : keys) {
        // Every subset of the lock bits, the empty one last.
        for (unsigned locks = lock_modifiers;; locks = (locks - 1) & lock_modifiers) {
            const KeyGrab grab{key.keycode, (key.modifiers & ~lock_modifiers) | locks};
            if (std::find(grabs.begin(), grabs.end(), grab) == grabs.end()) grabs.push_back(grab);
            if (locks == 0) break;
        }
    }
    return grabs;
}

bool is_hotkey_press(std::span<const KeyGrab> keys, unsigned keycode, unsigned state, unsigned lock_modifiers) {
    // Lock bits are dropped on both sides, so a press with Caps Lock on still matches a key
    // grabbed without it.
    const unsigned held = state & x_core_modifier_bits & ~lock_modifiers;
    return std::any_of(keys.begin(), keys.end(), [&](const KeyGrab& key) {
        return key.keycode == keycode && (key.modifiers & ~lock_modifiers) == held;
    });
}

}  // namespace korvane::shell
