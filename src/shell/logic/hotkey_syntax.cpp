/*
 * Parses the settings' hot-key text. The text is split on '+', and each part is trimmed of spaces
 * and tabs and lowercased. Each part then becomes either a modifier flag or the one key, whose
 * keysym name comes from keysym_of. Each failure returns at once with a text that names the
 * offending part. to_accelerator then writes the result in GTK's accelerator form.
 */
#include "shell/logic/hotkey_syntax.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace korvane::shell {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only spaces and tabs count as blank; any other whitespace stays, and the part is then not a
// known name.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

enum class Modifier { Control, Alt, Shift, Super };

// Several spellings map to one modifier: "cmd" and "command" give Super, while "cmdorctrl" and
// "commandorcontrol" give Control.
constexpr std::array<std::pair<std::string_view, Modifier>, 12> modifier_names{{
    {"ctrl", Modifier::Control},
    {"control", Modifier::Control},
    {"cmdorctrl", Modifier::Control},
    {"commandorcontrol", Modifier::Control},
    {"alt", Modifier::Alt},
    {"option", Modifier::Alt},
    {"shift", Modifier::Shift},
    {"super", Modifier::Super},
    {"meta", Modifier::Super},
    {"win", Modifier::Super},
    {"cmd", Modifier::Super},
    {"command", Modifier::Super},
}};

// Key names other than letters, digits and F1-F24, with the keysym each stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> named_keys{{
    {"space", "space"},         {"enter", "Return"},        {"return", "Return"},
    {"tab", "Tab"},             {"esc", "Escape"},          {"escape", "Escape"},
    {"backspace", "BackSpace"}, {"delete", "Delete"},       {"del", "Delete"},
    {"insert", "Insert"},       {"home", "Home"},           {"end", "End"},
    {"pageup", "Page_Up"},      {"pagedown", "Page_Down"},  {"up", "Up"},
    {"down", "Down"},           {"left", "Left"},           {"right", "Right"},
    {"arrowup", "Up"},          {"arrowdown", "Down"},      {"arrowleft", "Left"},
    {"arrowright", "Right"},    {"plus", "plus"},           {"minus", "minus"},
    {"equal", "equal"},         {"comma", "comma"},         {"period", "period"},
    {"slash", "slash"},         {"backslash", "backslash"}, {"semicolon", "semicolon"},
    {"quote", "apostrophe"},    {"backquote", "grave"},     {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"}, {"printscreen", "Print"}, {"pause", "Pause"},
    {"capslock", "Caps_Lock"},  {"numlock", "Num_Lock"},    {"scrolllock", "Scroll_Lock"},
    {"menu", "Menu"},
}};

// The keysym of a key name, or empty when the name is not a key.
std::string keysym_of(const std::string& name) {
    // Single letters and digits are their own keysym names; letters arrive lowercased, so "A" is
    // looked up as "a".
    if (name.size() == 1) {
        const char c = name[0];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return name;
    }
    // An "f" followed by one or two digits without a leading zero, from 1 to 24: "f5" gives "F5",
    // while "f0", "f05" and "f25" fall through to the named keys and are refused.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        const std::string digits = name.substr(1);
        bool all_digits = true;
        for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
        if (all_digits && digits[0] != '0') {
            const int n = std::stoi(digits);
            if (n >= 1 && n <= 24) return "F" + digits;
        }
    }
    for (const auto& [key_name, keysym] : named_keys) {
        if (key_name == name) return std::string(keysym);
    }
    return {};
}

}  // namespace

Result<ParsedHotkey> parse_hotkey(std::string_view text) {
    // Blank input is refused here; otherwise the loop would report it as an empty part.
    if (trim(text).empty()) return fail("快捷键为空");
    ParsedHotkey parsed;
    std::string key_name;
    std::size_t start = 0;
    // The <= lets a trailing '+' yield one last empty part, so "ctrl+" fails for its empty part
    // rather than for a missing key.
    while (start <= text.size()) {
        const std::size_t plus = text.find('+', start);
        const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
        const std::string token = lower_ascii(trim(text.substr(start, end - start)));
        // When no '+' is left, end is the text's size, so start passes it and the loop ends after
        // this part.
        start = end + 1;
        if (token.empty()) return fail("“" + std::string(text) + "”中有空的部分");

        bool is_modifier = false;
        // Each name appears once in the table, so at most one entry matches. A second use of the
        // same modifier under any spelling, as in "ctrl+control+a", is refused as a repeat.
        for (const auto& [name, modifier] : modifier_names) {
            if (name != token) continue;
            is_modifier = true;
            bool& flag = modifier == Modifier::Control ? parsed.control
                         : modifier == Modifier::Alt   ? parsed.alt
                         : modifier == Modifier::Shift ? parsed.shift
                                                       : parsed.super;
            if (flag) return fail("修饰键“" + token + "”重复");
            flag = true;
        }
        if (is_modifier) continue;

        std::string keysym = keysym_of(token);
        if (keysym.empty()) return fail("无法识别的按键名“" + token + "”");
        // A second key is refused with both names; key_name holds the first one in its lowercased
        // form.
        if (!parsed.keysym.empty()) {
            return fail("只能有一个按键，却有“" + key_name + "”和“" + token + "”");
        }
        parsed.keysym = std::move(keysym);
        key_name = token;
    }
    // Reached when every part was a modifier, as in "ctrl+alt".
    if (parsed.keysym.empty()) return fail("缺少按键（只有修饰键）");
    return parsed;
}

std::string to_accelerator(const ParsedHotkey& hotkey) {
    std::string out;
    // The order is fixed whatever the input order: "shift+ctrl+k" gives "<Control><Shift>k".
    if (hotkey.control) out += "<Control>";
    if (hotkey.alt) out += "<Alt>";
    if (hotkey.shift) out += "<Shift>";
    if (hotkey.super) out += "<Super>";
    return out + hotkey.keysym;
}

}  // namespace korvane::shell
