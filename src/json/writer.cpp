/*
 * Builds JSON text by appending straight into one string. append_string and format_double encode
 * single strings and doubles; Writer uses them and keeps one flag per open container so that
 * before_value can place commas, while after_key_ lets a key's value skip that step. Callers must
 * pair each begin with its end and give each key exactly one value, since nothing checks this.
 */
#include "json/writer.hpp"

#include <charconv>
#include <cmath>

namespace korvane::json {

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += kHex[(c >> 4) & 0xF];
                    out += kHex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string format_double(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    // Without a format, std::to_chars gives the shortest form that reads back to the same double,
    // and 64 bytes holds any of them.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, res.ptr);
    // 3.0 prints as "3" and gains ".0", so it reads back as a floating-point number; "0.5" and
    // "1e+20" already show it.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

void Writer::before_value() {
    // The key has already placed any comma for its member.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_elements_.empty()) {
        if (has_elements_.back()) out_ += ',';
        has_elements_.back() = true;
    }
}

Writer& Writer::begin_object() {
    before_value();
    out_ += '{';
    has_elements_.push_back(false);
    return *this;
}

Writer& Writer::end_object() {
    const bool had = has_elements_.back();
    has_elements_.pop_back();
    // Only a non-empty top-level object puts its closing brace on a new line, matching the "\n  "
    // that starts each of its keys; "{}" stays on one line.
    if (pretty_ && has_elements_.empty() && had) out_ += '\n';
    out_ += '}';
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_ += '[';
    has_elements_.push_back(false);
    return *this;
}

Writer& Writer::end_array() {
    has_elements_.pop_back();
    out_ += ']';
    return *this;
}

Writer& Writer::key(std::string_view name) {
    before_value();
    if (pretty_ && has_elements_.size() == 1) out_ += "\n  ";
    append_string(out_, name);
    out_ += pretty_ && has_elements_.size() == 1 ? ": " : ":";
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    append_string(out_, text);
    return *this;
}

Writer& Writer::integer(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
    return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += std::to_string(value);
    return *this;
}

Writer& Writer::number(double value) {
    before_value();
    out_ += format_double(value);
    return *this;
}

Writer& Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

Writer& Writer::optional_string(const std::optional<std::string>& text) {
    return text ? string(*text) : null();
}

Writer& Writer::optional_integer(const std::optional<std::int64_t>& value) {
    return value ? integer(*value) : null();
}

}  // namespace korvane::json
