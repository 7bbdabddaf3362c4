#pragma once
// Reads one JSON value from a chat-service text: white space may surround it, nothing else may
// follow it, and containers may nest at most 128 levels deep (a reply is untrusted input, and the
// reader recurses). Never throws: a failure is the reader's description of what went wrong.

#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace korvane::openai {

inline constexpr int kMaxJsonNesting = 128;

Result<nlohmann::json> parse_json_value(std::string_view text);

}  // namespace korvane::openai
