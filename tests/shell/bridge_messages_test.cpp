/*
 * Tests the messages between the embedded page and the native side: parsing a request into cmd and
 * args, building ok and error reply envelopes, recognising the program's own origin, classifying
 * navigations, and recognising web addresses. A request must be an object with a non-empty string
 * cmd, and args must be an object, null or absent. Refusals share the "invalid command message"
 * prefix, with their own words for lone UTF-16 surrogates and for nesting beyond 128 levels.
 * Navigation stays on the own origin or about: pages, while user-started http(s) links go to the
 * external browser.
 */
#include <gtest/gtest.h>

#include "shell/bridge_scripts.hpp"
#include "shell/logic/bridge_messages.hpp"

namespace korvane::shell {
namespace {

TEST(BridgeRequest, ReadsCommandAndArguments) {
    auto request = parse_bridge_request(R"({"cmd":"search","args":{"query":"栖","limit":50}})");
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request->cmd, "search");
    // args keeps its JSON types: the number stays a number and the non-ASCII text survives.
    EXPECT_EQ(request->args, (nlohmann::json{{"query", "栖"}, {"limit", 50}}));
}

TEST(BridgeRequest, MissingOrNullArgumentsAreAnEmptyObject) {
    for (const char* text : {R"({"cmd":"__ready"})", R"({"cmd":"__ready","args":null})"}) {
        auto request = parse_bridge_request(text);
        ASSERT_TRUE(request.ok()) << text;
        EXPECT_EQ(request->args, nlohmann::json::object()) << text;
    }
}

TEST(BridgeRequest, MalformedMessagesAreRefused) {
    // Refused in turn: empty text, non-JSON, an array, a string, no cmd, an empty cmd, a numeric
    // cmd, array or string args, and a cut-off object.
    for (const char* text : {"", "not json", "[]", "\"ping\"", "{}", R"({"cmd":""})", R"({"cmd":7})",
                             R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":"a"})", R"({"cmd":"x")"}) {
        auto request = parse_bridge_request(text);
        ASSERT_FALSE(request.ok()) << text;
        EXPECT_TRUE(request.error().starts_with("invalid command message")) << request.error();
    }
}

// The page's JSON.stringify writes half of a UTF-16 pair as a \u escape, so such a message arrives
// as plain ASCII: the refusal must say what is wrong with it, not that it is no object.
TEST(BridgeRequest, HalfOfAUtf16PairIsNamed) {
    // lone is kept as a std::string so the c_str pointers in the table stay valid for the whole
    // test.
    const std::string lone{lone_surrogate_error};
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"cmd":"ai_answer","args":{"hits":[{"title":"aaa\ud83d"}]}})", lone.c_str()},
        {R"({"cmd":"ping","args":{"t":"\ud83d and more"}})", lone.c_str()},
        {R"({"cmd":"ping","args":{"t":"\ud83d\u0041"}})", lone.c_str()},
        {R"({"cmd":"ping","args":{"t":"\ude00"}})", lone.c_str()},
        {R"({"cmd":"ping","args":{"\udbff":1}})", lone.c_str()},
        {R"({"cmd":"ping\udc00"})", lone.c_str()},
        // A whole pair, escaped or not, is an ordinary character.
        {R"({"cmd":"ping","args":{"t":"\ud83d\ude00 😀"}})", nullptr},
        // A text that only quotes the escape holds no surrogate.
        {R"({"cmd":"ping","args":{"t":"\\ud83d"}})", nullptr},
        // Other faults keep their own answer.
        {R"({"cmd":"ping","args":{"t":"\uZZZZ"}})", "invalid command message: not a JSON object"},
    };
    // A null error means the message must be accepted. A lone half is named wherever it sits: in a
    // nested value, a key, or cmd itself, and also when a high half is followed by a non-low
    // escape.
    for (const auto& c : cases) {
        auto request = parse_bridge_request(c.text);
        if (c.error == nullptr) {
            EXPECT_TRUE(request.ok()) << c.text << ": " << request.error();
        } else {
            ASSERT_FALSE(request.ok()) << c.text;
            EXPECT_EQ(request.error(), c.error) << c.text;
        }
    }
    // The bridge's own script refuses a raw lone surrogate with the same words.
    EXPECT_EQ(lone, "invalid command message: the text holds a lone UTF-16 surrogate (not valid Unicode)");
    EXPECT_NE(bridge_world_script.find(lone), std::string_view::npos);
}

TEST(BridgeRequest, NestingIsBoundedAt128Levels) {
    const auto message = [](std::size_t depth) {
        return R"({"cmd":"ai_search_terms","args":{"query":"x","pad":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}}";
    };
    // The message object and its arguments are two of the levels.
    EXPECT_TRUE(parse_bridge_request(message(126)).ok());
    // The message object and args make two levels, so 126 arrays reach exactly 128. Both 127 and a
    // depth far beyond any stack are refused with the same words.
    for (const std::size_t depth : {127u, 135000u}) {
        auto request = parse_bridge_request(message(depth));
        ASSERT_FALSE(request.ok()) << depth;
        EXPECT_EQ(request.error(),
                  "invalid command message: recursion limit exceeded: more than 128 nested arrays or objects");
    }
}

TEST(BridgeEnvelope, ValueIsEmbeddedAsJson) {
    // The value text is embedded as JSON as it stands, and an empty value becomes null.
    EXPECT_EQ(ok_envelope(R"("pong")"), R"({"ok":true,"value":"pong"})");
    EXPECT_EQ(ok_envelope("null"), R"({"ok":true,"value":null})");
    EXPECT_EQ(ok_envelope(""), R"({"ok":true,"value":null})");
    EXPECT_EQ(ok_envelope(R"([{"id":1}])"), R"({"ok":true,"value":[{"id":1}]})");
}

TEST(BridgeEnvelope, ErrorTextArrivesUnchanged) {
    for (const std::string text : {"失败：示例", "Command x not found", "a \"quoted\"\nline\\", "</script>"}) {
        // Parsing the envelope back must give the original text, so quotes, newline, backslash and
        // "</script>" all need escaping that survives a round trip.
        const auto parsed = nlohmann::json::parse(error_envelope(text));
        EXPECT_EQ(parsed, (nlohmann::json{{"ok", false}, {"error", text}})) << text;
    }
    EXPECT_EQ(error_envelope("失败：示例"), R"({"ok":false,"error":"失败：示例"})");
}

TEST(BridgeEnvelope, BrokenUtf8StillGivesValidJson) {
    const auto parsed = nlohmann::json::parse(error_envelope("bad \xFF byte"));
    EXPECT_EQ(parsed["ok"], false);
    // The invalid 0xFF byte becomes U+FFFD, whose UTF-8 bytes are EF BF BD, so the envelope still
    // parses.
    EXPECT_EQ(parsed["error"], "bad \xEF\xBF\xBD byte");
}

TEST(BridgeOrigin, OnlyTheProgramsOwnOrigin) {
    const struct {
        const char* uri;
        bool own;
    } cases[] = {
        {"korvane://localhost/index.html", true},
        {"korvane://localhost/", true},
        {"korvane://localhost/assets/index-1.js", true},
        {"korvane://localhost.example.com/", false},
        {"korvane://localhost", false},
        {"korvane://other/index.html", false},
        {"KORVANE://localhost/", false},
        {"http://localhost/", false},
        {"https://korvane.example/", false},
        {"file:///home/u/index.html", false},
        {"data:text/html,x", false},
        {"about:blank", false},
        {"", false},
    };
    // The scheme must match in lower case, the host must be exactly localhost, and a slash after
    // the host is required.
    for (const auto& c : cases) EXPECT_EQ(is_app_uri(c.uri), c.own) << c.uri;
}

TEST(BridgeNavigation, StaysHomeAndSendsWebLinksToTheBrowser) {
    using enum NavigationVerdict;
    using enum NavigationKind;
    const struct {
        const char* uri;
        NavigationKind kind;
        NavigationVerdict verdict;
    } cases[] = {
        {"korvane://localhost/index.html", Other, Allow},
        {"korvane://localhost/index.html", LinkClick, Allow},
        {"about:blank", Other, Allow},
        {"about:srcdoc", Other, Allow},
        {"https://example.com/a", LinkClick, OpenExternally},
        {"HTTP://example.com/", LinkClick, OpenExternally},
        {"https://example.com/a", NewWindow, OpenExternally},
        {"https://example.com/a", Other, Refuse},  // a script sending the view away
        {"http://", LinkClick, Refuse},
        {"file:///home/u/dropped.txt", Other, Refuse},
        {"file:///home/u/dropped.txt", LinkClick, Refuse},
        {"data:text/html,<p>x</p>", Other, Refuse},
        {"javascript:alert(1)", LinkClick, Refuse},
        {"mailto:a@b.c", LinkClick, Refuse},
        {"korvane://evil/index.html", Other, Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_navigation(c.uri, c.kind), c.verdict) << c.uri;
}

TEST(WebAddress, OnlyHttpAndHttps) {
    EXPECT_TRUE(is_web_address("https://example.com"));
    EXPECT_TRUE(is_web_address("http://127.0.0.1:8080/x"));
    // A scheme with nothing after "//", another scheme, and leading whitespace are all refused.
    for (const char* uri : {"ftp://example.com", "file:///etc/passwd", "https:", "https://", "javascript:x",
                            " https://example.com", ""}) {
        EXPECT_FALSE(is_web_address(uri)) << uri;
    }
}

}  // namespace
}  // namespace korvane::shell
