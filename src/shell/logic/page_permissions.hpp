#pragma once
// Which shell operations ("plugin:<plug-in>|<command>") the page may call. One grant exists: window
// "main", pages of the program's own origin. The program's own commands (bare names) need no grant.

#include <span>
#include <string_view>

namespace korvane::shell {

// Every granted key, sorted byte by byte.
std::span<const std::string_view> granted_operation_keys();

// True for keys of the form "plugin:…"; anything else is one of the program's own command names.
bool is_shell_operation(std::string_view key);

// The check made for every shell operation a page calls. `window_label` comes from the window that
// holds the calling view and `from_app_origin` from the view's own address, never from the message.
bool is_operation_allowed(std::string_view key, std::string_view window_label, bool from_app_origin);

// The answer to an operation the check refuses.
std::string operation_refused_text(std::string_view key);

}  // namespace korvane::shell
