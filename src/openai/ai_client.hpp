#pragma once
// The client of an OpenAI-compatible chat-completions service: one system text and one user text
// in, the reply's text (or one JSON value) out, or one Chinese error text. Calls block the calling
// thread; transient failures are retried three times with waits of 2, 4 and 8 s through the
// client's Sleeper. Nothing here logs, and no error text ever contains the API key.

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"
#include "util/sleeper.hpp"

namespace korvane::openai {

// From sending a request until its body has been read.
inline constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(180);

// Built for one operation and dropped when it ends; it holds no connection.
struct AiClient {
    std::string base_url;  // as configured, every trailing "/" removed
    std::string api_key;   // as configured, not trimmed
    std::string model;     // as configured
    Sleeper& sleeper;      // the waits between attempts
    std::chrono::milliseconds request_timeout = kRequestTimeout;
};

AiClient build_ai_client(std::string_view base_url, std::string_view api_key, std::string_view model,
                         Sleeper& sleeper);

// The request body: {"messages":[{"content":S,"role":"system"},{"content":U,"role":"user"}],
// "model":M,"temperature":0.3}, compact, non-ASCII written raw.
std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text);

// choices[0].message.content of the reply, unchanged, or one of "网络错误: {}", "HTTP {}: {}",
// "响应解析失败: {}", "响应中没有 content 字段".
Result<std::string> chat_completion(const AiClient& client, std::string_view system_text,
                                    std::string_view user_text);

// The JSON value in the reply (of any kind), found by extract_json. Errors of chat_completion pass
// through unchanged; a reply that holds no JSON gives "JSON 解析失败: {}，原文：{}".
Result<nlohmann::json> chat_json(const AiClient& client, std::string_view system_text, std::string_view user_text);

// The part of a reply that should be JSON: a Markdown fence is taken off, then the first balanced
// {...} is taken; without one, the (trimmed) text itself. A view into `reply`.
std::string_view extract_json(std::string_view reply);

}  // namespace korvane::openai
