#pragma once
// One blocking HTTP POST of a JSON body through libcurl, on the caller's thread. It tells apart "no
// response at all" from "a response whose body could not be read whole", because the chat client
// retries the first and reports the second by status.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::openai {

// The largest 2xx body read: a reply is untrusted, and one without end would take all memory.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{8} << 20;

struct JsonPost {
    std::string_view url;
    std::string_view api_key;  // sent as "authorization: Bearer <key>"
    std::string_view body;     // sent as "content-type: application/json"
    std::chrono::milliseconds timeout;  // from sending the request until the body is read
    // Of a body with any other status only this prefix is read (it is shown as an excerpt); the
    // transfer then ends without an error.
    std::size_t error_body_prefix;
};

// The response head arrived. `body_error` holds the description when the body broke off (a
// time-out, a closed connection, a 2xx body beyond kMaxReplyBytes), in which case `body` is what came
// before.
struct HttpResponse {
    long status = 0;
    std::string content_type;  // the header's value, "" when absent
    std::string body;
    std::optional<std::string> body_error;
};

// No response head arrived: refused or failed connection, a time-out before the head, a URL that
// is not an absolute http(s) URL, or an API key that cannot be a header value. The description
// never contains the key.
struct NoResponse {
    std::string description;
};

using HttpOutcome = std::variant<HttpResponse, NoResponse>;

HttpOutcome post_json(const JsonPost& request);

}  // namespace korvane::openai
