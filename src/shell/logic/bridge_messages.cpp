#include "shell/logic/bridge_messages.hpp"

#include <cctype>

#include "openai/strict_json.hpp"

namespace korvane::shell {

namespace {

// How the JSON reader reports an escaped surrogate without its other half, in either order.
constexpr std::string_view kSurrogateEscapeFault = "invalid string: surrogate U+D";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Result<BridgeRequest> parse_bridge_request(std::string_view text) {
    // The reader that bounds nesting: a value nested thousands of levels deep would take the stack
    // of whatever later copies or compares it recursively.
    auto parsed = openai::parse_json_value(text);
    if (!parsed && parsed.error().starts_with("recursion limit exceeded")) {
        return fail("invalid command message: " + parsed.error());
    }
    // The page's JSON.stringify writes half of a UTF-16 pair as a \u escape, so the text arrives
    // well formed and only the reader finds the fault.
    if (!parsed && parsed.error().find(kSurrogateEscapeFault) != std::string::npos) {
        return fail(std::string(lone_surrogate_error));
    }
    if (!parsed || !parsed->is_object()) return fail("invalid command message: not a JSON object");
    nlohmann::json& message = *parsed;
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        return fail("invalid command message: \"cmd\" must be a non-empty text");
    }
    BridgeRequest request{cmd->get<std::string>(), nlohmann::json::object()};
    if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object()) return fail("invalid command message: \"args\" must be an object");
        request.args = std::move(*args);
    }
    return request;
}

std::string ok_envelope(std::string_view value_json) {
    std::string out = R"({"ok":true,"value":)";
    out += value_json.empty() ? std::string_view("null") : value_json;
    out += '}';
    return out;
}

std::string error_envelope(std::string_view error_text) {
    const nlohmann::json text(std::string{error_text});
    // Replacing broken UTF-8 keeps the answer a valid JSON text whatever a command said.
    return R"({"ok":false,"error":)" +
           text.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace) + '}';
}

bool is_app_uri(std::string_view uri) { return uri.starts_with(app_origin_prefix); }

bool is_web_address(std::string_view uri) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (starts_with_ignoring_case(uri, scheme) && uri.size() > scheme.size()) return true;
    }
    return false;
}

NavigationVerdict classify_navigation(std::string_view uri, NavigationKind kind) {
    if (is_app_uri(uri)) return NavigationVerdict::Allow;
    // Empty documents share the origin of the page that made them and load nothing.
    if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Allow;
    if (is_web_address(uri) && kind != NavigationKind::Other) return NavigationVerdict::OpenExternally;
    return NavigationVerdict::Refuse;
}

}  // namespace korvane::shell
