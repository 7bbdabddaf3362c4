#pragma once
// What a chat client's error text says about the request that failed: whether sending the same texts
// again can ever work, or whether the service (or the way to it) is what failed.

#include <string_view>

namespace korvane::openai {

// True when the service refused the request for what it holds (HTTP 400, 413 or 422: a text too long
// for the model, a filter) or answered it with a reply that could not be read as asked. False for
// failures of the service or of the way to it (no answer, 429, 5xx, a refused key or address), which
// say nothing about the texts sent.
bool blames_request(std::string_view error_text);

}  // namespace korvane::openai
