#pragma once
// Standard HTTP reason phrases, from our own table: a server's status line (or HTTP/2's lack of one)
// never decides what the user reads.

#include <string_view>

namespace korvane::openai {

// The standard phrase of `status`, or "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace korvane::openai
