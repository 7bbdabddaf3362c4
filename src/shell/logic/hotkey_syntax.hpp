#pragma once
// The hot-key text of the settings ("ctrl+alt+space": modifier names and one key name joined by "+",
// letter case ignored) and its translation into GTK's accelerator form
// ("<Control><Alt>space").

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace korvane::shell {

struct ParsedHotkey {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    // The X keysym name of the key ("space", "a", "F5", "Page_Up").
    std::string keysym;

    friend bool operator==(const ParsedHotkey&, const ParsedHotkey&) = default;
};

// Errors are texts that tell the user what is wrong with the text.
Result<ParsedHotkey> parse_hotkey(std::string_view text);

// "<Control><Alt><Shift><Super>" (only those present, in that order) followed by the keysym name.
std::string to_accelerator(const ParsedHotkey& hotkey);

}  // namespace korvane::shell
