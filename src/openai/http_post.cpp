#include "openai/http_post.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <mutex>
#include <string>

namespace korvane::openai {

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

// libcurl's global set-up is not thread-safe; every thread that posts goes through here first.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value may hold HTAB, visible ASCII, the blank and bytes from 0x80 up. Anything else (CR
// and LF above all) would let the key write further header lines, so such a key is never sent.
bool is_header_value(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte == 0x7F)) return false;
    }
    return true;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Our own check that the URL is absolute http(s): left to itself libcurl would guess "http://" for
// "api.example.com/v1". A blank in the configured base URL is sent as "%20".
std::variant<std::string, NoResponse> absolute_http_url(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return NoResponse{"invalid URL: it contains a NUL byte"};
    const UrlHandle handle(curl_url());
    if (!handle) return NoResponse{"out of memory"};
    const std::string text(url);
    const CURLUcode set = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                                       CURLU_ALLOW_SPACE | CURLU_URLENCODE);
    if (set != CURLUE_OK) return NoResponse{std::string("invalid URL: ") + curl_url_strerror(set)};
    char* scheme_text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme_text, 0) != CURLUE_OK) {
        return NoResponse{"invalid URL: no scheme"};
    }
    const CurlText scheme(scheme_text);
    if (!equals_ascii_case_insensitive(scheme.get(), "http") && !equals_ascii_case_insensitive(scheme.get(), "https")) {
        return NoResponse{std::string("unsupported URL scheme: ") + scheme.get()};
    }
    char* url_text = nullptr;
    const CURLUcode get = curl_url_get(handle.get(), CURLUPART_URL, &url_text, 0);
    if (get != CURLUE_OK) return NoResponse{std::string("invalid URL: ") + curl_url_strerror(get)};
    const CurlText absolute(url_text);
    return std::string(absolute.get());
}

// Why the body callback ended a transfer.
enum class Stop { none, reply_too_large, error_prefix_read, out_of_memory };

// What one transfer has received so far.
struct Exchange {
    std::size_t error_body_prefix = 0;
    std::string body;
    long status_line_code = 0;
    // Set at the blank line that ends a final (non-1xx) response head: a failure after it is a
    // failure to read the body, not "no response".
    bool head_complete = false;
    Stop stop = Stop::none;
};

// libcurl calls these from C: nothing may be thrown out of them.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.head_complete = false;
        exchange.status_line_code = 0;
        const std::size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            for (std::size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                exchange.status_line_code = exchange.status_line_code * 10 + (line[i] - '0');
            }
        }
    } else if (line == "\r\n" || line == "\n") {
        if (exchange.status_line_code >= 200) exchange.head_complete = true;
    }
    return size * count;
}

// Any count other than the one given ends the transfer with CURLE_WRITE_ERROR.
constexpr std::size_t kEndTransfer = 0;

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t received = size * count;
    const bool success = exchange.status_line_code >= 200 && exchange.status_line_code <= 299;
    const std::size_t limit = success ? kMaxReplyBytes : exchange.error_body_prefix;
    const std::size_t room = limit - std::min(limit, exchange.body.size());
    try {
        exchange.body.append(data, std::min(received, room));
    } catch (const std::bad_alloc&) {
        exchange.stop = Stop::out_of_memory;
        return kEndTransfer;
    }
    if (received <= room) return received;
    exchange.stop = success ? Stop::reply_too_large : Stop::error_prefix_read;
    return kEndTransfer;
}

std::string size_text(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string describe(CURLcode code, const char* error_buffer) {
    if (error_buffer[0] != '\0') return error_buffer;
    return curl_easy_strerror(code);
}

}  // namespace

HttpOutcome post_json(const JsonPost& request) {
    init_curl_once();

    if (!is_header_value(request.api_key)) {
        return NoResponse{"the API key contains a control character and cannot be sent in a header"};
    }
    auto url = absolute_http_url(request.url);
    if (auto* refused = std::get_if<NoResponse>(&url)) return std::move(*refused);

    const EasyHandle easy(curl_easy_init());
    if (!easy) return NoResponse{"failed to create an HTTP transfer"};

    HeaderList headers;
    const auto add_header = [&headers](const std::string& line) {
        curl_slist* const longer = curl_slist_append(headers.get(), line.c_str());
        if (longer == nullptr) return false;
        if (!headers) headers.reset(longer);  // later appends keep the same head
        return true;
    };
    // "Expect:" keeps libcurl from adding "Expect: 100-continue" to large bodies.
    if (!add_header("authorization: Bearer " + std::string(request.api_key)) ||
        !add_header("content-type: application/json") || !add_header("Expect:")) {
        return NoResponse{"out of memory"};
    }

    Exchange exchange;
    exchange.error_body_prefix = request.error_body_prefix;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* const h = easy.get();
    // Never CURLOPT_VERBOSE: its trace would show the authorization header.
    CURLcode code = CURLE_OK;
    const auto set = [&code](CURLcode result) {
        if (code == CURLE_OK) code = result;
    };
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer));
    set(curl_easy_setopt(h, CURLOPT_URL, std::get<std::string>(url).c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count())));
    set(curl_easy_setopt(h, CURLOPT_POST, 1L));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));  // a proxy's CONNECT head is not the answer
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange));
    if (code != CURLE_OK) return NoResponse{describe(code, error_buffer)};

    code = curl_easy_perform(h);
    if (code != CURLE_OK && !exchange.head_complete) return NoResponse{describe(code, error_buffer)};

    HttpResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (response.status == 0) response.status = exchange.status_line_code;
    const char* content_type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
        response.content_type = content_type;
    }
    response.body = std::move(exchange.body);
    switch (exchange.stop) {
        case Stop::error_prefix_read: break;  // all that is shown of it has arrived
        case Stop::reply_too_large:
            response.body_error = "the reply is larger than " + size_text(kMaxReplyBytes) + "; its transfer was ended";
            break;
        case Stop::out_of_memory: response.body_error = "out of memory while reading the reply"; break;
        case Stop::none:
            if (code != CURLE_OK) response.body_error = describe(code, error_buffer);
            break;
    }
    return response;
}

}  // namespace korvane::openai
