#pragma once
// Bringing window "main" forward or sending it away without the page's help: the routines the tray,
// the global hot-key and a second launch share. All run on the desktop's main thread; every failure
// of the window or of an event is ignored without a log line, so a click that cannot act does nothing.

#include <string_view>

#include "lib/app.hpp"
#include "lib/tray.hpp"
#include "util/result.hpp"

namespace korvane {

// Shows and focuses the window when there is one, then sends `event` (payload null) either way.
void show_main_and_emit(const App& app, std::string_view event);

// A visible window is hidden (nothing sent); otherwise it is shown, focused and "focus-search" sent.
// A visibility the window cannot tell counts as hidden.
void toggle_main_window(const App& app);

// The tray menu: each item shows the window with its event; "quit" asks for exit status 0; an
// unknown id does nothing.
void on_tray_menu_event(const App& app, std::string_view id);

// Only a released single click of the left button toggles the window.
void on_tray_icon_event(const App& app, const TrayIconEvent& event);

enum class HotkeyState { Pressed, Released };
// A press toggles the window; a release does nothing.
void on_hotkey_event(const App& app, HotkeyState state);

// A later launch handed over to this instance: its arguments do not matter.
void on_second_instance(const App& app);

// Binds the one global hot-key: parse (failure "快捷键解析失败: {}", the old key stays bound), then
// unregister every key of the program, then register the new one (failure: the facility's text, and
// no key is left bound). No hot-key facility counts as a registration failure.
Status register_hotkey(const App& app, std::string_view text);

}  // namespace korvane
