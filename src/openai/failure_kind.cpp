#include "openai/failure_kind.hpp"

#include <array>

namespace korvane::openai {

bool blames_request(std::string_view error_text) {
    // The leading words of the client's texts: "HTTP {status} {phrase}: {excerpt}" and the three
    // texts of a reply that came but could not be used.
    static constexpr std::array<std::string_view, 6> kBlamingRequest{
        "HTTP 400 ", "HTTP 413 ", "HTTP 422 ", "响应解析失败: ", "响应中没有 content 字段", "JSON 解析失败: ",
    };
    for (const std::string_view start : kBlamingRequest) {
        if (error_text.starts_with(start)) return true;
    }
    return false;
}

}  // namespace korvane::openai
