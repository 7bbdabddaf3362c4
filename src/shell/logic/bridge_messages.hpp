#pragma once
// The texts that cross the bridge between the page and the native side, and the rules about which
// documents may use it.
//
// The page posts one JSON text {"cmd": name, "args": {...}} to the script message handler "korvane";
// the native side answers {"ok":true,"value":<JSON>} or {"ok":false,"error":"text"}.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace korvane::shell {

// Where the page is served from; every document the bridge answers must live under it.
inline constexpr std::string_view app_origin_prefix = "korvane://localhost/";
inline constexpr std::string_view app_start_uri = "korvane://localhost/index.html";

// The answer to a message holding half of a UTF-16 pair, which has no form in UTF-8.
inline constexpr std::string_view lone_surrogate_error =
    "invalid command message: the text holds a lone UTF-16 surrogate (not valid Unicode)";

struct BridgeRequest {
    std::string cmd;
    // Always an object; an omitted or null "args" becomes {}.
    nlohmann::json args;
};

Result<BridgeRequest> parse_bridge_request(std::string_view text);

// `value_json` must be one JSON text; an empty text stands for null.
std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view error_text);

// True for documents of the program's own origin.
bool is_app_uri(std::string_view uri);

enum class NavigationVerdict {
    Allow,            // stays in the view
    OpenExternally,   // handed to the default browser, the view stays where it is
    Refuse,
};

enum class NavigationKind { LinkClick, NewWindow, Other };

// WebKit does not say which frame navigates, so the rule holds for every frame: the program's own
// documents and the empty documents a page creates for its frames stay; web addresses the user
// follows (a link, a new window) go to the browser; everything else (a dropped file, data:,
// javascript:, other schemes, scripted trips to the web) is refused.
NavigationVerdict classify_navigation(std::string_view uri, NavigationKind kind);

// True for the addresses the program hands to the browser: http:// and https:// (letter case of the
// scheme ignored) with something after the scheme.
bool is_web_address(std::string_view uri);

}  // namespace korvane::shell
