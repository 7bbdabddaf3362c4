#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (of at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);

// Decodes the code point at `pos` of valid UTF-8 and advances `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Unicode White_Space: U+0009..000D, U+0020, U+0085, U+00A0, U+1680, U+2000..200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t c);

// Removes Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Number of code points of valid UTF-8 text.
std::size_t count_code_points(std::string_view text);

}  // namespace korvane
