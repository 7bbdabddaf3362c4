#include "openai/strict_json.hpp"

#include <exception>
#include <string>

namespace korvane::openai {

namespace {

struct NestingTooDeep : std::exception {
    const char* what() const noexcept override {
        return "recursion limit exceeded: more than 128 nested arrays or objects";
    }
};

// nlohmann's texts start with "[json.exception.parse_error.101] "; the tag says nothing to a reader.
std::string describe(const std::exception& error) {
    std::string text = error.what();
    if (text.starts_with("[json.exception.")) {
        const std::size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

}  // namespace

Result<nlohmann::json> parse_json_value(std::string_view text) {
    // The callback's depth counts the containers around the one that starts: 0 for the outermost.
    const nlohmann::json::parser_callback_t limit_nesting = [](int depth, nlohmann::json::parse_event_t event,
                                                               nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxJsonNesting) {
            throw NestingTooDeep{};
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), limit_nesting);
    } catch (const std::exception& error) {
        return fail(describe(error));
    }
}

}  // namespace korvane::openai
