/*
 * Four desktop triggers (tray menu picks, tray icon clicks, hot-key presses, a second launch) lead
 * into two routines: one always shows and emits, the other flips visibility. Each routine reads
 * app.main_window again on every call, so a window that comes or goes between calls is followed.
 * register_hotkey swaps the single binding in the order parse, clear, register.
 */
#include "lib/window_routines.hpp"

#include <string>

namespace korvane {

namespace {

constexpr std::string_view kFocusSearch = "focus-search";
constexpr std::string_view kNullPayload = "null";

void emit_null(const App& app, std::string_view event) { app.events.emit(event, std::string(kNullPayload)); }

// The menu items that bring the window forward, with the event each sends.
struct MenuAction {
    std::string_view id;
    std::string_view event;
};
// "quit" is left out of this table because it asks for exit rather than showing the window; "show"
// sends the same focus-search event that toggling does.
constexpr MenuAction kMenuActions[] = {
    {"show", kFocusSearch},
    {"today", "show-summary"},
    {"reminders", "show-reminders"},
    {"settings", "show-settings"},
    {"about", "show-about"},
};

}  // namespace

void show_main_and_emit(const App& app, std::string_view event) {
    if (MainWindow* window = app.main_window) {
        // The answers are ignored on purpose: the page still hears the event.
        (void)window->show();
        (void)window->focus();
    }
    emit_null(app, event);
}

void toggle_main_window(const App& app) {
    MainWindow* window = app.main_window;
    if (window == nullptr) return;
    if (window->is_visible().value_or(false)) {
        (void)window->hide();
        return;
    }
    (void)window->show();
    (void)window->focus();
    emit_null(app, kFocusSearch);
}

void on_tray_menu_event(const App& app, std::string_view id) {
    if (id == "quit") {
        // When the handle carries no request_exit, choosing quit does nothing at all.
        if (app.request_exit) app.request_exit(0);
        return;
    }
    for (const MenuAction& action : kMenuActions) {
        if (action.id == id) {
            show_main_and_emit(app, action.event);
            return;
        }
    }
}

void on_tray_icon_event(const App& app, const TrayIconEvent& event) {
    // Presses (released false), double clicks, other buttons and hover events fall through here
    // without touching the window.
    if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left &&
        event.released) {
        toggle_main_window(app);
    }
}

void on_hotkey_event(const App& app, HotkeyState state) {
    if (state == HotkeyState::Pressed) toggle_main_window(app);
}

void on_second_instance(const App& app) { show_main_and_emit(app, kFocusSearch); }

Status register_hotkey(const App& app, std::string_view text) {
    GlobalHotkey* hotkey = app.hotkey;
    // This check comes before any parse or unregister, so a desktop without the facility keeps
    // nothing and changes nothing.
    if (hotkey == nullptr) return fail("no global hot-key facility on this desktop");
    auto parsed = hotkey->parse(text);
    if (!parsed) return fail("快捷键解析失败: " + parsed.error());
    // Parsing comes before clearing, so a bad text returns above while the old key is still bound.
    if (auto cleared = hotkey->unregister_all(); !cleared) return cleared;
    // The handler keeps its own copy of the handle: it outlives this call.
    return hotkey->register_key(*parsed, [handle = app] { on_hotkey_event(handle, HotkeyState::Pressed); });
}

}  // namespace korvane
