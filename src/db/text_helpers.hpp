#pragma once
// Small text helpers shared by storage, search, the AI prompts and the clipboard capture.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace korvane::db {

// Escapes a text for a LIKE pattern used with ESCAPE '\': "\" -> "\\", then "%" -> "\%", "_" -> "\_".
std::string escape_like(std::string_view text);

// The text when it has at most `n` characters (Unicode scalar values); otherwise its first `n`
// characters followed by "…".
std::string truncate_chars(std::string_view text, std::size_t n);

// Lower-case hexadecimal SHA-256 of the text's bytes (64 characters).
std::string content_hash(std::string_view text);
// The same of the texts joined with nothing between them, without joining them (a captured text can
// be tens of megabytes).
std::string content_hash(std::initializer_list<std::string_view> parts);

}  // namespace korvane::db
