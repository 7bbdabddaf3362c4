/*
 * Builds the error texts of the JSON readers. The found_* functions name what was met, with scalar
 * values in backticks and strings quoted through append_string; found_of picks one of them from a
 * parsed value's type. The remaining functions join a found part and an expected description into
 * one message. For example, invalid_type(found_integer(12), "a string") gives "invalid type:
 * integer `12`, expected a string".
 */
#include "json/messages.hpp"

#include "json/writer.hpp"

namespace korvane::json {

std::string found_null() { return "null"; }
std::string found_boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string found_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
// Signed and unsigned integers share the same wording, so a message never shows which type was
// read.
std::string found_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
// format_double decides how the float appears inside the backticks.
std::string found_float(double value) { return "floating point `" + format_double(value) + "`"; }
std::string found_string(std::string_view text) {
    std::string out = "string ";
    append_string(out, text);
    return out;
}
std::string found_sequence() { return "sequence"; }
std::string found_map() { return "map"; }

std::string found_of(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return found_null();
        case nlohmann::json::value_t::boolean: return found_boolean(value.get<bool>());
        case nlohmann::json::value_t::number_integer: return found_integer(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return found_unsigned(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return found_float(value.get<double>());
        case nlohmann::json::value_t::string:
            return found_string(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::array: return found_sequence();
        case nlohmann::json::value_t::object: return found_map();
        // Any type not listed above, such as binary, lands here.
        default: return "unexpected value";
    }
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

// For example, invalid_length(2, "Rect with 4 elements") gives "invalid length 2, expected Rect
// with 4 elements".
std::string invalid_length(std::uint64_t count, std::string_view expected) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

}  // namespace korvane::json
