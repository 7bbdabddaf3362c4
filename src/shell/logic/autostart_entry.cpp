#include "shell/logic/autostart_entry.hpp"

#include "app_identity.hpp"

namespace korvane::shell {

std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home) {
    return config_home / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

std::string desktop_exec_argument(std::string_view program) {
    // The Exec key has two layers: the argument is quoted when it holds a reserved character
    // (inside quotes ", `, $ and \ take a backslash), "%" is doubled because it starts field codes,
    // and then the string value itself escapes every backslash once more.
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool needs_quotes = program.find_first_of(reserved) != std::string_view::npos;
    std::string argument;
    if (needs_quotes) argument += '"';
    for (char c : program) {
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        if (c == '%') argument += '%';
        argument += c;
    }
    if (needs_quotes) argument += '"';

    std::string value;
    for (char c : argument) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '\n') {
            value += "\\n";
        } else if (c == '\t') {
            value += "\\t";
        } else {
            value += c;
        }
    }
    return value;
}

std::string autostart_entry_text(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=栖语匣\n"
           "Comment=栖语匣 - 常驻托盘的灵感与剪贴板个人工具\n"
           "Exec=" + desktop_exec_argument(program.string()) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace korvane::shell
