#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The desktop clipboard's text. A read fails (nullopt) when the clipboard holds no text, is held by
// another program past a short wait, or its text cannot be converted to UTF-8.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::optional<std::string> read_text() = 0;
    virtual bool write_text(std::string_view text) = 0;
};

}  // namespace korvane
