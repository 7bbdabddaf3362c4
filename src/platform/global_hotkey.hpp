#pragma once
// The one system-wide hot-key of the program, in three steps so that callers can keep the old key
// when a new text does not parse: parse, unregister everything, register.

#include <functional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace korvane {

class GlobalHotkey {
public:
    virtual ~GlobalHotkey() = default;
    // Turns a text such as "ctrl+alt+space" into the facility's own form of the key; the error is a
    // description of what is wrong with the text.
    virtual Result<std::string> parse(std::string_view text) = 0;
    virtual Status unregister_all() = 0;
    // `on_press` runs on the desktop's main thread each time the key is pressed (never on release).
    virtual Status register_key(const std::string& parsed_key, std::function<void()> on_press) = 0;
};

}  // namespace korvane
