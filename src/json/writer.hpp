#pragma once
// A small JSON writer that cannot fail: compact (no white space) or, for the two files of the data
// folder, one member per line indented by two spaces. Texts are written raw except for the quote, the
// backslash and the control characters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::json {

// Appends `text` as a JSON string: \" \\ \b \t \n \f \r by name, other controls as \u00xx.
void append_string(std::string& out, std::string_view text);

// The shortest decimal form that reads back to the same double; integral values get ".0";
// infinities and NaN give "null".
std::string format_double(double value);

class Writer {
public:
    // pretty: each member of the (flat) top-level object on its own line, as the data files are.
    explicit Writer(bool pretty = false) : pretty_(pretty) {}

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view name);

    Writer& string(std::string_view text);
    Writer& integer(std::int64_t value);
    Writer& unsigned_integer(std::uint64_t value);
    Writer& number(double value);
    Writer& boolean(bool value);
    Writer& null();

    Writer& optional_string(const std::optional<std::string>& text);
    Writer& optional_integer(const std::optional<std::int64_t>& value);

    std::string& text() { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();

    bool pretty_;
    std::string out_;
    // One flag per open container: true once it holds an element.
    std::vector<bool> has_elements_;
    bool after_key_ = false;
};

}  // namespace korvane::json
