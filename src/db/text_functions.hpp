#pragma once
// SQL functions of our own, registered on every connection as it opens.
//
// contains_text(needle, text1, text2, ...) is 1 when one of the texts holds the needle, 0 otherwise;
// NULL texts are skipped and an empty needle is held by every text that is not NULL. ASCII letters
// match either case and every other byte only itself, which for UTF-8 texts gives exactly the rows
// that "text LIKE '%' || escaped needle || '%' ESCAPE '\'" gives, in one pass over the bytes instead of
// LIKE's character-by-character pattern walk, and with no limit on the needle's length.
//
// A text is read up to its first U+0000, as LIKE and the full-text index read it (so that the index
// can narrow what this tests without losing a row); a needle holding U+0000 is therefore in no text.

#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

// The needle in the form contains_folded expects: ASCII letters in lower case.
std::string fold_ascii(std::string_view text);

// Whether `text`, up to its first U+0000, holds `folded_needle` (already folded with fold_ascii), ASCII
// letters in either case.
bool contains_folded(std::string_view text, std::string_view folded_needle);

Status register_text_functions(Connection& connection);

}  // namespace korvane::db
