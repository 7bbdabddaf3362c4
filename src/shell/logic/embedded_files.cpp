/*
 * Serves the page's files from Brotli-compressed tables. serve_request trims and percent-decodes a
 * request path, then tries a fixed list of keys through read_file. read_file finds an exact key
 * with find_file and decompresses it anew. The answer is labelled with the MIME type of the
 * requested path. Decoding ends in utf8_lossy, so lookups use valid UTF-8 only, with every
 * ill-formed byte turned into U+FFFD.
 */
#include "shell/logic/embedded_files.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

namespace korvane::shell {

namespace {

// Accepts either letter case; -1 marks a non-digit, so the caller keeps the '%' as an ordinary
// character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Bounds for the second byte. E0 and F0 raise the low bound to refuse overlong forms, ED
    // lowers the high bound to refuse surrogates, and F4 lowers it to stay at or below U+10FFFF;
    // C0, C1 and F5 to FF are never leads.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so the caller replaces only its lead
    // byte and goes on after it.
    if (pos + length > s.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::optional<std::string> decompress(const EmbeddedFile& file) {
    // The buffer is exactly the recorded size, so a stream that would decode to more fails instead
    // of growing it, and a shorter one is caught by the size check.
    std::string out(file.size, '\0');
    std::size_t decoded_size = out.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        file.compressed_size, file.compressed, &decoded_size, reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.size) return std::nullopt;
    return out;
}

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view key) {
    for (const EmbeddedFile& file : files) {
        if (file.key == key) return &file;
    }
    return nullptr;
}

std::optional<std::string> read_file(std::span<const EmbeddedFile> files, std::string_view key) {
    const EmbeddedFile* file = find_file(files, key);
    if (file == nullptr) return std::nullopt;
    return decompress(*file);
}

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the '%'; a trailing "%4" or a "%zz" keep the '%' as it is,
        // while "a%20b" gives "a b".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return utf8_lossy(bytes);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, pos);
        if (length == 0) {
            // U+FFFD in UTF-8, one per rejected byte: "\xC3(" gives U+FFFD then "(", since '('
            // cannot follow C3.
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(bytes, pos, length);
            pos += length;
        }
    }
    return out;
}

std::string_view mime_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> known{{
        {"html", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
    }};
    const std::size_t dot = path.rfind('.');
    // A path with no dot, such as a route like "/settings", is taken as a page; so is "/a.b/c",
    // whose text after the last dot is "b/c".
    if (dot == std::string_view::npos) return "text/html";
    const std::string_view extension = path.substr(dot + 1);
    for (const auto& [ext, mime] : known) {
        if (ext == extension) return mime;
    }
    return "text/html";
}

std::optional<ServedAsset> serve_request(std::span<const EmbeddedFile> files, std::string_view path) {
    // Only one trailing '/' goes: "/docs/" becomes "/docs", and "/" becomes "", which ends up as
    // "index.html".
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string relative = percent_decode_lossy(path);
    // Drops the first character, taken to be the leading '/', so that the key built below has
    // exactly one.
    if (!relative.empty()) relative.erase(0, 1);
    if (relative.empty()) relative = "index.html";

    // The type comes from the requested name: a missing "/x.js" answered by the page document is
    // still labelled text/javascript.
    const std::string mime(mime_for_path(relative));
    const std::string key = "/" + relative;
    for (const std::string& candidate :
         {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (auto body = read_file(files, candidate)) {
            return ServedAsset{candidate, mime, std::move(*body)};
        }
    }
    return std::nullopt;
}

}  // namespace korvane::shell
