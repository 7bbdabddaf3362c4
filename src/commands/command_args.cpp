/*
 * Reads typed values out of a command's argument object for the dispatcher's handlers. Every
 * accessor looks its key up through member, so a payload that is not an object behaves as if each
 * key were absent. A required key then fails through missing, and an optional one yields an empty
 * optional, with JSON null also counting as absent. Type and range errors, and the errors of the
 * settings, window-state and search-hit readers, are wrapped by invalid into the page's message
 * naming both key and command.
 */
#include "commands/command_args.hpp"

#include <limits>

#include "json/messages.hpp"
#include "records/search_hit_reader.hpp"

namespace korvane::commands {

namespace {

// Type names used in the error texts for the two integer readers.
constexpr std::string_view kI64 = "i64";
constexpr std::string_view kU64 = "u64";

// A JSON integer read as a signed 64-bit number; a fraction, an exponent or a value out of range is
// refused, as the page's numbers must be exact.
Result<std::int64_t> read_int64(const nlohmann::json& value) {
    // A parsed non-negative integer is stored as unsigned, so it is checked first.
    // 9223372036854775808 (one past the int64 maximum) is refused as an invalid value instead of
    // wrapping to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return fail(json::invalid_value(json::found_of(value), kI64));
        }
        return static_cast<std::int64_t>(number);
    }
    // Only negative integers reach here; a float such as 1.5, or even 1.0, is not an integer and
    // falls through to the type error.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return fail(json::invalid_type(json::found_of(value), kI64));
}

Result<std::uint64_t> read_uint64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A value built in code (not parsed) keeps a non-negative integer as signed.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // A negative value such as -1 is an invalid value for u64, not a type error.
        if (number >= 0) return static_cast<std::uint64_t>(number);
        return fail(json::invalid_value(json::found_of(value), kU64));
    }
    return fail(json::invalid_type(json::found_of(value), kU64));
}

}  // namespace

const nlohmann::json* CommandArgs::member(std::string_view key) const {
    // A non-object payload (an array, null, a string) holds no member, so every key reads as
    // absent.
    if (!payload_.is_object()) return nullptr;
    const auto found = payload_.find(key);
    return found == payload_.end() ? nullptr : &*found;
}

Err CommandArgs::invalid(std::string_view key, std::string_view cause) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command_;
    text += "`: ";
    text += cause;
    return fail(std::move(text));
}

Err CommandArgs::missing(std::string_view key) const {
    std::string cause = "command ";
    cause += command_;
    cause += " missing required key ";
    cause += key;
    // The cause repeats the command and key. For a missing id on get_entry the page sees: invalid
    // args `id` for command `get_entry`: command get_entry missing required key id.
    return invalid(key, cause);
}

Result<AppState*> CommandArgs::state(const App& app) const {
    // This error comes before any argument is read, because the dispatcher looks the state up
    // first for commands that take it.
    if (!app.state) {
        return fail("state not managed for field `state` on command `" + std::string(command_) +
                    "`. You must call `.manage()` before using this command");
    }
    return app.state.get();
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return missing(key);
    if (!value->is_string()) return invalid(key, json::invalid_type(json::found_of(*value), "a string"));
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    const nlohmann::json* value = member(key);
    // An explicit null is treated the same as an absent key, as are the optional readers below.
    if (value == nullptr || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return invalid(key, json::invalid_type(json::found_of(*value), "a string"));
    return std::optional<std::string>{value->get<std::string>()};
}

Result<std::int64_t> CommandArgs::int64(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return missing(key);
    auto number = read_int64(*value);
    // The reader's own message, such as the invalid-value text, becomes the cause after the key
    // and command prefix.
    if (!number) return invalid(key, number.error());
    return *number;
}

Result<std::optional<std::int64_t>> CommandArgs::optional_int64(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr || value->is_null()) return std::optional<std::int64_t>{};
    auto number = read_int64(*value);
    if (!number) return invalid(key, number.error());
    return std::optional<std::int64_t>{*number};
}

Result<std::optional<std::uint64_t>> CommandArgs::optional_uint64(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
    auto number = read_uint64(*value);
    if (!number) return invalid(key, number.error());
    return std::optional<std::uint64_t>{*number};
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return missing(key);
    if (!value->is_boolean()) return invalid(key, json::invalid_type(json::found_of(*value), "a boolean"));
    return value->get<bool>();
}

Result<Settings> CommandArgs::settings(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return missing(key);
    // Parsing the member's contents is left to parse_settings_arg; its error text is wrapped like
    // the others.
    auto read = parse_settings_arg(*value);
    if (!read) return invalid(key, read.error());
    return std::move(*read);
}

Result<WindowState> CommandArgs::window_state(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return missing(key);
    auto read = parse_window_state_arg(*value);
    if (!read) return invalid(key, read.error());
    return *read;
}

Result<std::vector<SearchHit>> CommandArgs::search_hits(std::string_view key) const {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return missing(key);
    // The array shape is checked here, so a non-array gives the type error naming "a sequence"
    // before read_search_hits sees it.
    if (!value->is_array()) return invalid(key, json::invalid_type(json::found_of(*value), "a sequence"));
    auto read = read_search_hits(*value);
    if (!read) return invalid(key, read.error());
    return std::move(*read);
}

}  // namespace korvane::commands
