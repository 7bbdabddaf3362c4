#include "db/text_helpers.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace korvane::db {

std::string escape_like(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass that escapes all three is the same as the three replacements in turn, because the
    // backslashes added for "%" and "_" are never escaped again.
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    // A character starts at every byte that is not a UTF-8 continuation byte (10xxxxxx).
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;
        if (characters == n) return std::string(text.substr(0, i)) + "\u2026";
        ++characters;
    }
    return std::string(text);
}

std::string content_hash(std::string_view text) { return content_hash(std::initializer_list<std::string_view>{text}); }

std::string content_hash(std::initializer_list<std::string_view> parts) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // SHA-256 cannot fail short of memory exhaustion; the length is 32 when it works.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1) {
        for (const std::string_view part : parts) EVP_DigestUpdate(context.get(), part.data(), part.size());
        EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(std::size_t(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace korvane::db
