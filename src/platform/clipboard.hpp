#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The desktop clipboard's text. A read fails (nullopt) when the clipboard holds no text, is held by
// another program past a short wait, its text cannot be converted to UTF-8, or its owner asks for
// the text not to be kept (a password manager's copy).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Whether the clipboard may have changed since this was last asked; asking clears the mark. A
    // clipboard that cannot watch for changes always answers true, so its text is read every time.
    // Costs no call to the desktop.
    virtual bool take_change() = 0;
    virtual std::optional<std::string> read_text() = 0;
    virtual bool write_text(std::string_view text) = 0;
};

}  // namespace korvane
