#pragma once
// What the X server is asked to grab for the global hot-key, and whether a key press it reports is
// that hot-key. A press is matched by its key code and modifier bits, never by the symbol the key
// makes under them: with Shift or Caps Lock on, the "k" key makes "K" and the "5" key "%", so a match
// by symbol misses the very key that was grabbed.

#include <span>
#include <vector>

namespace korvane::shell {

// The core modifier bits of an X key event's state: Shift, Lock, Control, Mod1 to Mod5. The bits above
// them (pointer buttons, keyboard group) say nothing about the hot-key.
inline constexpr unsigned x_core_modifier_bits = 0xFFu;

struct KeyGrab {
    unsigned keycode = 0;
    unsigned modifiers = 0;  // core modifier bits that must be down, and no others

    friend bool operator==(const KeyGrab&, const KeyGrab&) = default;
};

// Every grab that lets `keys` reach us whatever lock modifiers are on: each key with each
// combination of the bits of `lock_modifiers` (Caps Lock, Num Lock) added.
std::vector<KeyGrab> grabs_with_lock_modifiers(std::span<const KeyGrab> keys, unsigned lock_modifiers);

// True when a press of `keycode` with the event state `state` is one of `keys`, whatever lock
// modifiers are on.
bool is_hotkey_press(std::span<const KeyGrab> keys, unsigned keycode, unsigned state, unsigned lock_modifiers);

}  // namespace korvane::shell
