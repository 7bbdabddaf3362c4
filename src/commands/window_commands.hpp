#pragma once
// The small commands that touch neither the database nor the settings: the remembered window
// geometry, putting a text on the clipboard, and opening a web address in the browser.

#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "settings/window_state.hpp"
#include "util/result.hpp"

namespace korvane::commands {

inline constexpr int kClipboardAttempts = 6;
inline constexpr std::chrono::milliseconds kClipboardRetryWait{5};

// Never fails: without a usable file every member is absent.
WindowState get_window_state(const App& app);
Result<Unit> save_window_state(const App& app, const WindowState& state);

// Up to six attempts, 5 ms apart, while the clipboard refuses the text.
Result<Unit> copy_text(const App& app, std::string_view text);

// Only addresses that begin exactly with "http://" or "https://" are opened, as one argument.
Result<Unit> open_url(const App& app, const std::string& url);

}  // namespace korvane::commands
