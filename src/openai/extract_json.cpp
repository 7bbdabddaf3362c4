#include "openai/ai_client.hpp"
#include "util/utf8.hpp"

namespace korvane::openai {

namespace {

constexpr std::string_view kFence = "```";

// "```lang\n...\n```" gives what lies between the first line break and the last fence.
std::string_view without_fence(std::string_view text) {
    if (!text.starts_with(kFence)) return text;
    const std::size_t line_break = text.find('\n');
    if (line_break == std::string_view::npos) return text;
    const std::string_view inside = text.substr(line_break + 1);
    const std::size_t closing = inside.rfind(kFence);
    if (closing == std::string_view::npos) return text;
    return trim_unicode(inside.substr(0, closing));
}

}  // namespace

std::string_view extract_json(std::string_view reply) {
    const std::string_view text = without_fence(trim_unicode(reply));
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos) return text;

    // The four bytes that matter are ASCII, so a byte scan of UTF-8 sees the same structure.
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return text.substr(open, i - open + 1);
        }
    }
    return text;
}

}  // namespace korvane::openai
