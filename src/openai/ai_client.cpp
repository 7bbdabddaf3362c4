#include "openai/ai_client.hpp"

#include <variant>

#include "db/text_helpers.hpp"
#include "json/writer.hpp"
#include "openai/body_text.hpp"
#include "openai/http_post.hpp"
#include "openai/reason_phrases.hpp"
#include "openai/strict_json.hpp"

namespace korvane::openai {

namespace {

constexpr int kAttempts = 3;
constexpr std::size_t kExcerptChars = 300;

std::chrono::seconds wait_after_attempt(int attempt) { return std::chrono::seconds(2 << attempt); }

// Stands for the API key wherever a text from the service quotes it.
constexpr std::string_view kHiddenKey = "***";

bool is_retried_status(long status) { return status >= 500 || status == 429; }

// How many bytes of a text can reach an excerpt: every character may take four bytes, one more
// character decides the "…", and a key that starts among them must be found whole to be hidden.
std::size_t excerpt_source_bytes(std::string_view api_key) { return (kExcerptChars + 1) * 4 + api_key.size(); }

// What an error text may show of a text that came from the service (a body, a reply, a parser's
// message quoting either): valid UTF-8, the API key hidden wherever it occurs (a service may quote it
// back, a 401 body often does), at most kExcerptChars characters.
std::string excerpt_of(std::string_view text, std::string_view api_key) {
    std::string shown = decode_utf8(text.substr(0, excerpt_source_bytes(api_key)));
    if (!api_key.empty()) {
        for (std::size_t at = shown.find(api_key); at != std::string::npos;
             at = shown.find(api_key, at + kHiddenKey.size())) {
            shown.replace(at, api_key.size(), kHiddenKey);
        }
    }
    return db::truncate_chars(shown, kExcerptChars);
}

std::string http_error_text(const HttpResponse& response, std::string_view api_key) {
    // An error body that broke off is shown as nothing rather than as a part.
    const std::string excerpt =
        response.body_error ? std::string() : excerpt_of(decode_body_text(response.body, response.content_type), api_key);
    return "HTTP " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + ": " +
           excerpt;
}

Result<std::string> reply_content(const HttpResponse& response, std::string_view api_key) {
    if (response.body_error) return fail("响应解析失败: " + decode_utf8(*response.body_error));
    auto parsed = parse_json_value(response.body);
    if (!parsed) return fail("响应解析失败: " + excerpt_of(parsed.error(), api_key));

    const nlohmann::json& reply = *parsed;
    const auto missing = [] { return fail("响应中没有 content 字段"); };
    if (!reply.is_object()) return missing();
    const auto choices = reply.find("choices");
    if (choices == reply.end() || !choices->is_array() || choices->empty()) return missing();
    const nlohmann::json& first = choices->front();
    if (!first.is_object()) return missing();
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object()) return missing();
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return missing();
    return content->get<std::string>();
}

}  // namespace

AiClient build_ai_client(std::string_view base_url, std::string_view api_key, std::string_view model,
                         Sleeper& sleeper) {
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    return AiClient{std::string(base_url), std::string(api_key), std::string(model), sleeper};
}

std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text) {
    json::Writer body;
    body.begin_object().key("messages").begin_array();
    body.begin_object().key("content").string(system_text).key("role").string("system").end_object();
    body.begin_object().key("content").string(user_text).key("role").string("user").end_object();
    body.end_array();
    body.key("model").string(model);
    body.key("temperature").number(0.3);
    body.end_object();
    return body.take();
}

Result<std::string> chat_completion(const AiClient& client, std::string_view system_text,
                                    std::string_view user_text) {
    const std::string url = client.base_url + "/chat/completions";
    const std::string body = chat_request_body(client.model, system_text, user_text);
    // An error body counts only for its excerpt; a charset may take more bytes per character than
    // UTF-8, and a byte-order mark comes first.
    const JsonPost request{url, client.api_key, body, client.request_timeout, 4 + 2 * excerpt_source_bytes(client.api_key)};

    std::string last_error = "未知错误";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const HttpOutcome outcome = post_json(request);
        if (const auto* none = std::get_if<NoResponse>(&outcome)) {
            last_error = "网络错误: " + decode_utf8(none->description);
        } else {
            const auto& response = std::get<HttpResponse>(outcome);
            if (response.status >= 200 && response.status <= 299) return reply_content(response, client.api_key);
            last_error = http_error_text(response, client.api_key);
            if (!is_retried_status(response.status)) return fail(last_error);
        }
        // Also after the last attempt: a call that fails throughout takes 2 + 4 + 8 s of waits.
        client.sleeper.sleep_for(wait_after_attempt(attempt));
    }
    return fail(last_error);
}

Result<nlohmann::json> chat_json(const AiClient& client, std::string_view system_text, std::string_view user_text) {
    auto reply = chat_completion(client, system_text, user_text);
    if (!reply) return fail(reply.error());
    auto value = parse_json_value(extract_json(*reply));
    if (!value) {
        // The excerpt is of the whole reply: the part that was parsed may hide what went wrong.
        return fail("JSON 解析失败: " + excerpt_of(value.error(), client.api_key) + "，原文：" +
                    excerpt_of(*reply, client.api_key));
    }
    return std::move(value).value();
}

}  // namespace korvane::openai
