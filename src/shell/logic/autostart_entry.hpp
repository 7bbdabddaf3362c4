#pragma once
// The XDG autostart entry that makes the desktop start the program at log-on.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::shell {

// "<config folder>/autostart/com.korvane.desktop.desktop".
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home);

// The whole desktop-entry text starting `program` without arguments.
std::string autostart_entry_text(const std::filesystem::path& program);

// `program` as one argument of a desktop entry's Exec key, escaped for the key's value.
std::string desktop_exec_argument(std::string_view program);

}  // namespace korvane::shell
