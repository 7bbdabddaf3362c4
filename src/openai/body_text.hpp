#pragma once
// Turns the bytes of an error body into UTF-8 text for an error message, the way a browser would:
// a byte-order mark decides first, then the charset parameter of the content type, else UTF-8.
// Bytes that do not decode become U+FFFD; decoding never fails.

#include <string>
#include <string_view>

namespace korvane::openai {

// The charset parameter of a content-type value, unquoted and lower-cased; "" when there is none.
std::string charset_of(std::string_view content_type);

// UTF-8 with one U+FFFD per maximal ill-formed subpart: any bytes made into valid UTF-8 text.
std::string decode_utf8(std::string_view bytes);

std::string decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace korvane::openai
