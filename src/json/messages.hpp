#pragma once
// The error texts of the strict JSON readers (settings, window geometry, search hits), in one place.
// A "found" part names what was met: null, boolean `true`, integer `12`, floating point `1.5`,
// string "text", sequence, map.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane::json {

std::string found_null();
std::string found_boolean(bool value);
std::string found_integer(std::int64_t value);
std::string found_unsigned(std::uint64_t value);
std::string found_float(double value);
std::string found_string(std::string_view text);
std::string found_sequence();
std::string found_map();

// The found part of an already parsed value.
std::string found_of(const nlohmann::json& value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::uint64_t count, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace korvane::json
