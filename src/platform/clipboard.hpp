#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/clipboard_copies.hpp"

namespace korvane {

// The desktop clipboard's text. A read fails (nullopt) when the clipboard holds no text, is held by
// another program past a short wait, its text cannot be converted to UTF-8, or its owner asks for
// the text not to be kept (a password manager's copy).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The copies read as they were made, where the desktop reports them; null where it cannot, so
    // that the clipboard has to be read on every pass.
    virtual CopyFeed* copy_feed() = 0;
    virtual std::optional<std::string> read_text() = 0;
    virtual bool write_text(std::string_view text) = 0;
};

}  // namespace korvane
