#pragma once
// Strict reading of the flat records kept in the data folder (settings, window geometry).
//
// Their files are read by a pull reader of our own rather than a general parser because the error texts
// are fixed and must name the first fault in document order with its position, because only space, tab,
// CR and LF count as white space (a byte-order mark is refused), and because a member nobody knows must
// be passed over however deeply it nests without recursing. The same field rules apply to a record that
// arrives as an already parsed command argument, so a field's value is handed over as a `Scalar` that
// both sources produce.

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/messages.hpp"
#include "util/result.hpp"

namespace korvane::json {

// A container met where a field value was expected; only its kind matters (for the type error).
struct Sequence {};
struct Map {};

// One JSON value as a field sees it. Numbers keep their kind: a non-negative integer is unsigned, a
// negative one signed, and anything with a fraction or exponent, or an integer too large for 64 bits,
// floating point.
using Scalar = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string,
                            Sequence, Map>;

// The "found" part of a type or value error for the value.
std::string found_part(const Scalar& value);

// The Scalar of an already parsed value (containers by kind only).
Scalar scalar_of(const nlohmann::json& value);

// Typed takes shared by every record reader. Errors carry no position; a file reader adds it.
Result<std::string> take_string(Scalar&& value);  // expected "a string"; null is refused
Result<bool> take_boolean(const Scalar& value);    // expected "a boolean"

// An integer of the range of Int; `expected` names it in errors ("u64", "u8", "i32", ...). A number of
// the wrong kind is an invalid type, an integer out of range an invalid value.
template <std::integral Int>
Result<Int> take_integer(const Scalar& value, std::string_view expected) {
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        if (*u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            return static_cast<Int>(*u);
        }
        return fail(invalid_value(found_unsigned(*u), expected));
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (std::in_range<Int>(*i)) return static_cast<Int>(*i);
        return fail(invalid_value(found_integer(*i), expected));
    }
    return fail(invalid_type(found_part(value), expected));
}

// A pull reader over one JSON text. Every error it returns already ends with
// " at line {L} column {C}": the line counted from 1 and the column as the bytes read on that line.
// The text is expected to be valid UTF-8 (the file loaders check that first, as an unusable file).
class StrictReader {
public:
    explicit StrictReader(std::string_view text) : text_(text) {}

    // Reads the next value: a scalar whole, or just the opening bracket of a container, answered by its
    // kind. After a Map or Sequence the caller walks it with next_key or next_element (or gives up with
    // an error).
    Result<Scalar> begin_value();

    // Inside the innermost open object: the next member's key with its colon read, or nullopt once the
    // object has closed.
    Result<std::optional<std::string>> next_key();

    // Inside the innermost open array: true when another element follows, false once it has closed.
    Result<bool> next_element();

    // Inside the innermost open array, when the caller takes no more elements: the array must close now.
    // More elements are "trailing characters", a comma before the bracket a "trailing comma".
    Status close_array();

    // Passes over the next value whatever it holds, with an explicit stack instead of recursion. Its
    // numbers are checked for their syntax only, so one beyond any range does not fail the record.
    Status skip_value();

    // After the top value only white space may follow.
    Status finish();

    // `message` positioned where reading stopped.
    Err error(std::string_view message) const;

private:
    struct Frame {
        bool is_object;
        bool has_members;
    };

    // Whether a number is wanted for its value or only passed over (then its syntax alone is checked).
    enum class NumberUse { value, skipped };

    Result<Scalar> next_value(NumberUse numbers);
    void skip_white_space();
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    // Consumes the offending byte first, so that the position names it.
    Err error_at_next(std::string_view message);
    Result<std::string> read_string();
    Status read_escape(std::string& out);
    Result<Scalar> read_number(NumberUse use);
    Result<Scalar> read_literal(std::string_view word, Scalar value);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Frame> open_;
};

// How a flat record looks to its readers: the expected-kind name of type errors ("struct Settings"), its
// JSON keys in declaration order (which is also the order of the array form), and whether an array may
// stop short (the remaining fields keep their defaults) or must hold every field.
struct RecordShape {
    std::string_view name;
    std::span<const std::string_view> keys;
    bool short_array_keeps_defaults;
};

// The keys of a table of fields (each with a `key` member), in the table's order: the keys of the
// record shape that table describes.
template <class Field, std::size_t N>
constexpr std::array<std::string_view, N> keys_of(const std::array<Field, N>& fields) {
    std::array<std::string_view, N> keys{};
    for (std::size_t i = 0; i < N; ++i) keys[i] = fields[i].key;
    return keys;
}

// Stores the value of field `index`; an error has no position.
using FieldSetter = std::function<Status(std::size_t index, Scalar&& value)>;

// Reads a record as the whole of a JSON text: an object (exact keys, unknown members passed over, a key
// twice is an error) or an array of at most keys.size() elements. Fields not given are left as the
// caller set them. Errors carry their position.
Status read_record_text(std::string_view text, const RecordShape& shape, const FieldSetter& set_field);

// The same rules over an already parsed value, visiting object keys in the value's own (sorted) order.
// An array longer than the record is "invalid length {n}, expected fewer elements in array".
Status read_record_value(const nlohmann::json& value, const RecordShape& shape,
                         const FieldSetter& set_field);

}  // namespace korvane::json
