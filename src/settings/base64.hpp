#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding) for keys and protected values kept as text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

std::string base64_encode(std::span<const unsigned char> bytes);

// std::nullopt for anything that is not padded Base64 of that alphabet (white space included).
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace korvane
