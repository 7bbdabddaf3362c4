/*
 * Turns response bytes into UTF-8 text without ever failing: decode_body_text checks for a
 * byte-order mark, then reads the label that charset_of takes from the content type. UTF-8 and
 * UTF-16 labels go to the built-in decoders here, other labels are renamed by iconv_name_for and
 * handed to iconv through an IconvDecoder, and an empty or unknown label falls back to
 * decode_utf8. Every decoder writes U+FFFD where input cannot be decoded, so a bad body still
 * yields a message.
 */
#include "openai/body_text.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/utf8.hpp"

namespace korvane::openai {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Only space and tab count as optional white space around header parameters; CR and LF are not
// trimmed.
bool is_http_white_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_http(std::string_view text) {
    while (!text.empty() && is_http_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_white_space(text.back())) text.remove_suffix(1);
    return text;
}

// Lowers ASCII letters only, leaving bytes from 0x80 up as they are, so labels can be compared
// with the lower-case lists below.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// UTF-8 with one U+FFFD per maximal ill-formed subpart (the WHATWG decoder's rule).
std::string decode_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // lower and upper bound the first continuation byte only. E0 and F0 raise the floor to
        // reject overlong forms, ED caps it to exclude surrogates, and F4 caps it to stay within
        // U+10FFFF. C0, C1, F5 and up, and stray continuation bytes fall to the else branch.
        std::size_t need = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // seen counts the lead byte plus each accepted continuation byte; after the first one, any
        // byte in 80..BF is accepted.
        std::size_t seen = 1;
        while (seen <= need && i + seen < n) {
            const auto c = static_cast<unsigned char>(bytes[i + seen]);
            if (c < lower || c > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++seen;
        }
        // A short sequence gives a single U+FFFD, and i advances only past what was accepted, so
        // the byte that broke it is read again as a lead. For example, E2 82 41 gives U+FFFD then
        // "A", and E0 80 gives two U+FFFD.
        if (seen == need + 1) {
            out.append(bytes.substr(i, seen));
        } else {
            out += kReplacement;
        }
        i += seen;
    }
    return out;
}

namespace {

std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    // The loop guard i + 1 < size ensures both bytes exist before unit_at reads them.
    const auto unit_at = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char16_t unit = unit_at(i);
        i += 2;
        if (unit < 0xD800 || unit > 0xDFFF) {
            append_utf8(out, unit);
        } else if (unit <= 0xDBFF && i + 1 < bytes.size() && unit_at(i) >= 0xDC00 && unit_at(i) <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (unit_at(i) - 0xDC00));
            i += 2;
        } else {
            out += kReplacement;  // a lone surrogate
        }
    }
    if (i < bytes.size()) out += kReplacement;  // an odd byte at the end
    return out;
}

// One iconv conversion descriptor, closed when it goes.
class IconvDecoder {
public:
    // iconv_open returns (iconv_t)-1 for a charset it does not know; valid() tests for that value,
    // and only a valid descriptor is closed. Copying is deleted so the descriptor is closed once.
    explicit IconvDecoder(const std::string& charset) : cd_(iconv_open("UTF-8", charset.c_str())) {}
    ~IconvDecoder() {
        if (valid()) iconv_close(cd_);
    }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Any other charset through glibc's iconv; each byte it cannot take becomes U+FFFD.
std::string decode_with_iconv(iconv_t cd, std::string_view bytes) {
    std::string out;
    // Output is drained in 4096-byte pieces. E2BIG only means the buffer filled up, so the loop
    // goes round again with the input left.
    std::vector<char> buffer(4096);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        const std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer.data(), buffer.size() - dst_left);
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        out += kReplacement;
        if (errno == EINVAL) break;  // an incomplete sequence at the end
        ++in;                          // EILSEQ: skip the byte that does not decode
        --in_left;
        // Calling iconv with a null input returns a stateful encoding to its initial state before
        // the bytes after a skipped one are decoded.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    // With a null input and an output buffer, iconv writes any closing shift sequence.
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    return out;
}

enum class Unicode { utf8, utf16le, utf16be };

// Labels whose meaning on the web differs from iconv's name of the same spelling.
std::string iconv_name_for(const std::string& label) {
    if (label == "latin1" || label == "iso-8859-1" || label == "iso8859-1" || label == "us-ascii" ||
        label == "ascii" || label == "l1") {
        return "WINDOWS-1252";
    }
    if (label == "gbk" || label == "gb2312" || label == "x-gbk" || label == "gb_2312-80" ||
        label == "chinese" || label == "csgb2312") {
        return "GB18030";
    }
    return label;
}

std::optional<Unicode> unicode_form_of(const std::string& label) {
    if (label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8") return Unicode::utf8;
    // "utf-16", "unicode" and "ucs-2" without a byte-order mark are read little-endian; a mark
    // would already have been handled in decode_body_text.
    if (label == "utf-16le" || label == "utf-16" || label == "unicode" || label == "ucs-2") {
        return Unicode::utf16le;
    }
    if (label == "utf-16be" || label == "unicodefffe") return Unicode::utf16be;
    return std::nullopt;
}

std::string decode_unicode(std::string_view bytes, Unicode form) {
    switch (form) {
        case Unicode::utf16le: return decode_utf16(bytes, false);
        case Unicode::utf16be: return decode_utf16(bytes, true);
        case Unicode::utf8: break;
    }
    return decode_utf8(bytes);
}

}  // namespace

// Each pass drops everything up to the next semicolon, so the media type before the first one is
// never examined and the first charset parameter wins. "text/plain; Charset=\"GBK\"" gives "gbk".
std::string charset_of(std::string_view content_type) {
    std::size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        content_type.remove_prefix(semicolon + 1);
        semicolon = content_type.find(';');
        const std::string_view parameter = content_type.substr(0, semicolon);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        if (ascii_lower(trim_http(parameter.substr(0, equals))) != "charset") continue;
        std::string_view value = trim_http(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return ascii_lower(trim_http(value));
    }
    return {};
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
    // A byte-order mark outranks any charset label and is removed before decoding.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8(body.substr(3));
    if (body.substr(0, 2) == "\xFF\xFE") return decode_utf16(body.substr(2), false);
    if (body.substr(0, 2) == "\xFE\xFF") return decode_utf16(body.substr(2), true);

    const std::string label = charset_of(content_type);
    if (label.empty()) return decode_utf8(body);
    if (const auto form = unicode_form_of(label)) return decode_unicode(body, *form);
    // A descriptor is opened for each call and closed on return, whichever way the function exits.
    const IconvDecoder decoder(iconv_name_for(label));
    if (decoder.valid()) return decode_with_iconv(decoder.get(), body);
    return decode_utf8(body);  // a charset nobody knows: UTF-8
}

}  // namespace korvane::openai
