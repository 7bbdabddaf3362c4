#pragma once
// The fixed system texts of the two batch requests. They quote JSON samples and mix full-width
// punctuation into the Chinese, so they live as UTF-8 literals in one place.

#include <string_view>

namespace korvane::openai {

// Asks for {"items":[{"id","clean","title","category","tags"}]} for a list of clipboard texts.
extern const std::string_view kCleanUpPrompt;

// Asks for {"<id>":"<one line>"} for a list of entries.
extern const std::string_view kBriefPrompt;

}  // namespace korvane::openai
