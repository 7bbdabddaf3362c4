/*
 * A pull parser over one JSON text that refuses trailing commas, leading zeros, lone surrogates,
 * raw control characters and trailing text, and reports each error with its line and column. The
 * caller drives it. begin_value returns a scalar; for "{" or "[" it instead returns a Map or
 * Sequence marker and pushes a Frame onto open_. The caller then calls next_key or next_element
 * repeatedly, reading each member with begin_value or skip_value, until the container's close pops
 * the frame. read_record_text uses this to fill a record field by index from a RecordShape's keys
 * through a FieldSetter. read_record_value does the same for an already parsed nlohmann value.
 */
#include "json/strict_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "util/overloaded.hpp"
#include "util/utf8.hpp"

namespace korvane::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-hex byte, so callers test for a negative result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The index returned here is what set_field receives; the search is linear over the shape's keys.
std::optional<std::size_t> index_of_key(std::span<const std::string_view> keys, std::string_view key) {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return std::nullopt;
    return static_cast<std::size_t>(it - keys.begin());
}

// For example, a shape named "Rect" with 4 keys gives "Rect with 4 elements".
std::string all_elements_expected(const RecordShape& shape) {
    return std::string(shape.name) + " with " + std::to_string(shape.keys.size()) + " elements";
}

}  // namespace

// Sequence and Map are bare markers, so the message names only the kind of container.
std::string found_part(const Scalar& value) {
    return std::visit(Overloaded{
                          [](std::nullptr_t) { return found_null(); },
                          [](bool b) { return found_boolean(b); },
                          [](std::int64_t i) { return found_integer(i); },
                          [](std::uint64_t u) { return found_unsigned(u); },
                          [](double d) { return found_float(d); },
                          [](const std::string& s) { return found_string(s); },
                          [](Sequence) { return found_sequence(); },
                          [](Map) { return found_map(); },
                      },
                      value);
}

// Binary values count as sequences; null and discarded fall through to nullptr.
Scalar scalar_of(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::boolean: return value.get<bool>();
        case Type::number_integer: return value.get<std::int64_t>();
        case Type::number_unsigned: return value.get<std::uint64_t>();
        case Type::number_float: return value.get<double>();
        case Type::string: return value.get<std::string>();
        case Type::array:
        case Type::binary: return Sequence{};
        case Type::object: return Map{};
        case Type::null:
        case Type::discarded: break;
    }
    return nullptr;
}

// Taking the Scalar by rvalue lets the string be moved out rather than copied.
Result<std::string> take_string(Scalar&& value) {
    if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    return fail(invalid_type(found_part(value), "a string"));
}

Result<bool> take_boolean(const Scalar& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    return fail(invalid_type(found_part(value), "a boolean"));
}

// ---- StrictReader ----

Err StrictReader::error(std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    const std::size_t end = std::min(pos_, text_.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fail(std::string(message) + " at line " + std::to_string(line) + " column " +
                std::to_string(end - line_start));
}

// Stepping past the offending byte first makes the column count it, so a bad first byte of a line
// is reported at column 1.
Err StrictReader::error_at_next(std::string_view message) {
    if (!at_end()) ++pos_;
    return error(message);
}

void StrictReader::skip_white_space() {
    while (!at_end()) {
        const char c = peek();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        ++pos_;
    }
}

Result<Scalar> StrictReader::begin_value() { return next_value(NumberUse::value); }

// A container consumes only its opening bracket here; its contents are read later through next_key
// or next_element.
Result<Scalar> StrictReader::next_value(NumberUse numbers) {
    skip_white_space();
    if (at_end()) return error("EOF while parsing a value");
    switch (peek()) {
        case '{':
            ++pos_;
            // Frame{is_object, has_members}: has_members becomes true at the first member, and
            // from then on a comma is required.
            open_.push_back(Frame{true, false});
            return Scalar{Map{}};
        case '[':
            ++pos_;
            open_.push_back(Frame{false, false});
            return Scalar{Sequence{}};
        case '"': {
            auto text = read_string();
            if (!text) return fail(text.error());
            return Scalar{std::move(text).value()};
        }
        case 't': return read_literal("true", true);
        case 'f': return read_literal("false", false);
        case 'n': return read_literal("null", nullptr);
        default:
            // Any other byte, including "+" or ".", cannot start a value.
            if (peek() == '-' || is_digit(peek())) return read_number(numbers);
            return error_at_next("expected value");
    }
}

// "tru" at the end of the text reports EOF, while "trux" reports an invalid literal at the "x".
Result<Scalar> StrictReader::read_literal(std::string_view word, Scalar value) {
    for (const char expected : word) {
        if (at_end()) return error("EOF while parsing a value");
        if (peek() != expected) return error_at_next("invalid literal");
        ++pos_;
    }
    return value;
}

Result<Scalar> StrictReader::read_number(NumberUse use) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    auto read_digits = [this]() -> Status {
        if (at_end()) return error("EOF while parsing a value");
        if (!is_digit(peek())) return error_at_next("invalid number");
        while (!at_end() && is_digit(peek())) ++pos_;
        return success();
    };
    // A lone zero may not be followed by digits: "01" is refused, while "0" and "0.5" are read.
    if (!at_end() && peek() == '0') {
        ++pos_;
        if (!at_end() && is_digit(peek())) return error_at_next("invalid number");
    } else if (auto digits = read_digits(); !digits) {
        return fail(digits.error());
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
        ++pos_;
        is_float = true;
        if (auto digits = read_digits(); !digits) return fail(digits.error());
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        ++pos_;
        is_float = true;
        // The exponent's sign is optional but its digits are not, so "1e" and "1e+" both fail.
        if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
        if (auto digits = read_digits(); !digits) return fail(digits.error());
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    // A number that is passed over need only be well formed: its magnitude concerns nobody.
    if (use == NumberUse::skipped) return Scalar{nullptr};

    if (!is_float) {
        // The magnitude is read unsigned so that INT64_MIN fits. For example,
        // "-9223372036854775808" has magnitude 2^63, which cannot be negated as int64 and is
        // returned through min() instead.
        const std::string_view magnitude_digits = negative ? token.substr(1) : token;
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(magnitude_digits.data(),
                                               magnitude_digits.data() + magnitude_digits.size(),
                                               magnitude);
        // A magnitude beyond uint64, such as 18446744073709551616, fails from_chars here and falls
        // through to the double path.
        if (ec == std::errc{} && end == magnitude_digits.data() + magnitude_digits.size()) {
            constexpr auto kMinMagnitude = std::uint64_t{1} << 63;  // |INT64_MIN|
            // Non-negative integers always come back as std::uint64_t, even 0 or 12; only negative
            // ones are std::int64_t.
            if (!negative) return Scalar{magnitude};
            if (magnitude < kMinMagnitude) return Scalar{-static_cast<std::int64_t>(magnitude)};
            if (magnitude == kMinMagnitude) return Scalar{std::numeric_limits<std::int64_t>::min()};
        }
        // An integer beyond 64 bits is read as floating point.
    }

    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small to represent reads as zero; only a magnitude too large to hold is refused. A
        // negative exponent (or a zero integer part) tells the two apart for every number we can meet.
        const auto exponent = token.find_first_of("eE");
        // For example, "1e-400" and "-1e-400" read as 0.0 and -0.0, while "1e400" is refused.
        const bool tiny = (exponent != std::string_view::npos && exponent + 1 < token.size() &&
                           token[exponent + 1] == '-') ||
                          token.substr(negative ? 1 : 0).starts_with("0");
        if (!tiny) return error("number out of range");
        return Scalar{negative ? -0.0 : 0.0};
    }
    // Checks that the double conversion took the whole token.
    if (ec != std::errc{} || end != token.data() + token.size()) return error("invalid number");
    return Scalar{value};
}

Result<std::string> StrictReader::read_string() {
    // The caller has already seen that the byte here is a quote.
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
        if (at_end()) return error("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c == '\\') {
            ++pos_;
            if (auto escaped = read_escape(out); !escaped) return fail(escaped.error());
            continue;
        }
        // Raw bytes below 0x20 must be escaped; bytes at or above 0x80 are copied as they are.
        if (c < 0x20) {
            return error_at_next("control character (\\u0000-\\u001F) found while parsing a string");
        }
        // Copy the run of plain bytes up to the next quote, backslash or control character at once.
        std::size_t run_end = pos_ + 1;
        while (run_end < text_.size()) {
            const auto r = static_cast<unsigned char>(text_[run_end]);
            if (r == '"' || r == '\\' || r < 0x20) break;
            ++run_end;
        }
        out.append(text_.substr(pos_, run_end - pos_));
        pos_ = run_end;
    }
}

// Called with the backslash already consumed; unknown escape letters are reported just after the
// letter.
Status StrictReader::read_escape(std::string& out) {
    if (at_end()) return error("EOF while parsing a string");
    const char kind = peek();
    ++pos_;
    switch (kind) {
        case '"': out += '"'; return success();
        case '\\': out += '\\'; return success();
        case '/': out += '/'; return success();
        case 'b': out += '\b'; return success();
        case 'f': out += '\f'; return success();
        case 'n': out += '\n'; return success();
        case 'r': out += '\r'; return success();
        case 't': out += '\t'; return success();
        case 'u': break;
        default: return error("invalid escape");
    }
    // Reads exactly four hex digits into one UTF-16 unit; for example, "00e9" gives 0xE9.
    auto read_hex4 = [this]() -> Result<char32_t> {
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return error("EOF while parsing a string");
            const int digit = hex_value(peek());
            if (digit < 0) return error_at_next("invalid escape");
            ++pos_;
            unit = (unit << 4) | static_cast<char32_t>(digit);
        }
        return unit;
    };
    auto first = read_hex4();
    if (!first) return fail(first.error());
    char32_t cp = *first;
    // A trailing half met without a leading one is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone trailing surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A leading surrogate must be followed at once by the escape of its trailing half.
        if (at_end()) return error("EOF while parsing a string");
        if (text_.substr(pos_, 2) != "\\u") return error("lone leading surrogate in hex escape");
        pos_ += 2;
        auto second = read_hex4();
        if (!second) return fail(second.error());
        if (*second < 0xDC00 || *second > 0xDFFF) return error("lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
    }
    append_utf8(out, cp);
    return success();
}

// Valid only while the top frame is an object. It returns none at "}", after popping the frame.
// After it returns a key, the caller must read or skip that member's value before calling it
// again.
Result<std::optional<std::string>> StrictReader::next_key() {
    skip_white_space();
    if (at_end()) return error("EOF while parsing an object");
    if (peek() == '}') {
        ++pos_;
        open_.pop_back();
        return std::optional<std::string>{};
    }
    // The first member needs no comma; each later one must be preceded by one, and "," directly
    // followed by "}" is refused.
    if (open_.back().has_members) {
        if (peek() != ',') return error_at_next("expected `,` or `}`");
        ++pos_;
        skip_white_space();
        if (at_end()) return error("EOF while parsing an object");
        if (peek() == '}') return error_at_next("trailing comma");
    }
    if (peek() != '"') return error_at_next("key must be a string");
    open_.back().has_members = true;
    auto key = read_string();
    if (!key) return fail(key.error());
    skip_white_space();
    if (at_end()) return error("EOF while parsing an object");
    if (peek() != ':') return error_at_next("expected `:`");
    ++pos_;
    return std::optional<std::string>{std::move(key).value()};
}

// The same protocol as next_key for arrays: true means an element follows and must be read before
// the next call.
Result<bool> StrictReader::next_element() {
    skip_white_space();
    if (at_end()) return error("EOF while parsing a list");
    if (peek() == ']') {
        ++pos_;
        open_.pop_back();
        return false;
    }
    if (open_.back().has_members) {
        if (peek() != ',') return error_at_next("expected `,` or `]`");
        ++pos_;
        skip_white_space();
        if (at_end()) return error("EOF while parsing a list");
        if (peek() == ']') return error_at_next("trailing comma");
    }
    open_.back().has_members = true;
    return true;
}

// Used once a fixed-length array has all its expected elements. A further element is reported as
// trailing characters, and "," then "]" as a trailing comma.
Status StrictReader::close_array() {
    skip_white_space();
    if (at_end()) return error("EOF while parsing a list");
    if (peek() == ']') {
        ++pos_;
        open_.pop_back();
        return success();
    }
    if (peek() == ',') {
        ++pos_;
        skip_white_space();
        if (!at_end() && peek() == ']') return error_at_next("trailing comma");
    }
    return error_at_next("trailing characters");
}

// Skipped numbers are checked for form but never converted, so an out-of-range number in an
// ignored field causes no error.
Status StrictReader::skip_value() {
    auto head = next_value(NumberUse::skipped);
    if (!head) return fail(head.error());
    // Every container opened from here on sits above `depth` on the reader's own stack; walking it
    // element by element keeps any nesting depth off the call stack.
    const std::size_t depth = open_.size();
    if (!std::holds_alternative<Map>(*head) && !std::holds_alternative<Sequence>(*head)) return success();
    while (open_.size() >= depth) {
        if (open_.back().is_object) {
            auto key = next_key();
            if (!key) return fail(key.error());
            // A container has just closed; no value follows, so the loop rechecks the depth.
            if (!*key) continue;
        } else {
            auto more = next_element();
            if (!more) return fail(more.error());
            if (!*more) continue;
        }
        // A nested container only pushes its frame here and is walked by this same loop.
        if (auto inner = next_value(NumberUse::skipped); !inner) return fail(inner.error());
    }
    return success();
}

Status StrictReader::finish() {
    skip_white_space();
    if (!at_end()) return error_at_next("trailing characters");
    return success();
}

// ---- record readers ----

Status read_record_text(std::string_view text, const RecordShape& shape, const FieldSetter& set_field) {
    // The whole text must be exactly one record; finish refuses anything after it.
    StrictReader reader(text);
    auto head = reader.begin_value();
    if (!head) return fail(head.error());

    if (std::holds_alternative<Map>(*head)) {
        // Only known keys are checked for duplicates; an unknown key is skipped each time it
        // appears, and no error is raised for a key that never appears.
        std::vector<bool> seen(shape.keys.size(), false);
        for (;;) {
            auto key = reader.next_key();
            if (!key) return fail(key.error());
            if (!*key) break;
            const auto index = index_of_key(shape.keys, **key);
            if (!index) {
                if (auto skipped = reader.skip_value(); !skipped) return skipped;
                continue;
            }
            if (seen[*index]) return reader.error(duplicate_field(**key));
            seen[*index] = true;
            auto value = reader.begin_value();
            if (!value) return fail(value.error());
            // A setter's error gets the reader's line and column appended.
            if (auto stored = set_field(*index, std::move(*value)); !stored) {
                return reader.error(stored.error());
            }
        }
    } else if (std::holds_alternative<Sequence>(*head)) {
        std::size_t count = 0;
        // Reads at most keys.size() elements; each element's position is its field index.
        for (; count < shape.keys.size(); ++count) {
            auto more = reader.next_element();
            if (!more) return fail(more.error());
            if (!*more) break;
            auto value = reader.begin_value();
            if (!value) return fail(value.error());
            if (auto stored = set_field(count, std::move(*value)); !stored) {
                return reader.error(stored.error());
            }
        }
        // A full array must close right here. A shorter array has already had its "]" consumed by
        // next_element.
        if (count == shape.keys.size()) {
            if (auto closed = reader.close_array(); !closed) return closed;
        } else if (!shape.short_array_keeps_defaults) {
            return reader.error(invalid_length(count, all_elements_expected(shape)));
        }
    } else {
        // For example, the text "12" read as a "Rect" gives "invalid type: integer `12`, expected
        // Rect".
        return reader.error(invalid_type(found_part(*head), shape.name));
    }
    return reader.finish();
}

Status read_record_value(const nlohmann::json& value, const RecordShape& shape,
                         const FieldSetter& set_field) {
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            const auto index = index_of_key(shape.keys, member.key());
            if (!index) continue;
            // No text is involved here, so setter errors carry no position.
            if (auto stored = set_field(*index, scalar_of(member.value())); !stored) return stored;
        }
        return success();
    }
    if (value.is_array()) {
        const std::size_t count = value.size();
        // The leading elements are stored before the length is checked, so an over-long array
        // fails only after its first keys.size() fields have been set.
        for (std::size_t i = 0; i < std::min(count, shape.keys.size()); ++i) {
            if (auto stored = set_field(i, scalar_of(value[i])); !stored) return stored;
        }
        // For example, five elements for four keys gives "invalid length 5, expected fewer
        // elements in array".
        if (count > shape.keys.size()) return fail(invalid_length(count, "fewer elements in array"));
        if (count < shape.keys.size() && !shape.short_array_keeps_defaults) {
            return fail(invalid_length(count, all_elements_expected(shape)));
        }
        return success();
    }
    return fail(invalid_type(found_of(value), shape.name));
}

}  // namespace korvane::json
