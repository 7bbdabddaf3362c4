/*
 * Converts bytes to standard padded Base64 text and back. Encoding packs each three bytes into a
 * 24-bit group and writes its four 6-bit parts as alphabet characters. Decoding looks each
 * character up in a table built at compile time from the same alphabet, so the two directions
 * always agree on every character's value.
 */
#include "settings/base64.hpp"

#include <array>
#include <cstdint>

namespace korvane {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kNotBase64 = -1;

// Every byte starts as kNotBase64 and only the 64 alphabet characters get their index, so '=' and
// white space also map to kNotBase64.
constexpr std::array<int, 256> make_decode_table() {
    std::array<int, 256> table{};
    for (int& value : table) value = kNotBase64;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> kDecodeTable = make_decode_table();

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
    std::string text;
    // Four characters for each started group of three bytes, padding included: 5 bytes reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) |
                                    (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // rest is 0, 1 or 2. Two bytes left give three characters and one '=' (0x4D 0x61 gives
    // "TWE="); one byte gives two characters and "==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) group |= std::uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    // Unpadded text is refused by its length alone; empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Padding is counted only at the very end. A '=' anywhere else, or a third '=', reaches
        // the table lookup as kNotBase64 and is refused.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }

    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last_group = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const bool is_padding = last_group && j >= 4 - padding;
            const int value = is_padding ? 0 : kDecodeTable[static_cast<unsigned char>(text[i + j])];
            if (value == kNotBase64) return std::nullopt;
            group = (group << 6) | std::uint32_t(value);
        }
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        // Each '=' removes one output byte from the last group: one '=' keeps two bytes, two keep
        // one.
        if (!(last_group && padding == 2)) bytes.push_back(static_cast<unsigned char>(group >> 8));
        if (!(last_group && padding >= 1)) bytes.push_back(static_cast<unsigned char>(group));
    }
    return bytes;
}

}  // namespace korvane
