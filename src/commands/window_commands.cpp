#include "commands/window_commands.hpp"

#include "lib/data_folder.hpp"

namespace korvane::commands {

WindowState get_window_state(const App& app) { return load_window_state(app_data_folder(app.folders)); }

Result<Unit> save_window_state(const App& app, const WindowState& state) {
    return write_window_state_file(app_data_folder(app.folders), state);
}

Result<Unit> copy_text(const App& app, std::string_view text) {
    // Desktop clipboard texts end at a U+0000: the rest would be lost without a word.
    if (text.find('\0') != std::string_view::npos) {
        return fail("the text holds the character U+0000, which the clipboard cannot carry");
    }
    // The desktop clipboard answers only yes or no; a refusal is taken as the clipboard being held
    // elsewhere, which is worth the few short retries.
    for (int attempt = 1; attempt <= kClipboardAttempts; ++attempt) {
        if (app.clipboard.write_text(text)) return Unit{};
        if (attempt < kClipboardAttempts) app.sleeper.sleep_for(kClipboardRetryWait);
    }
    return fail("The native clipboard is not accessible due to being held by another party.");
}

Result<Unit> open_url(const App& app, const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return fail("仅支持 http/https 链接");
    if (app.url_opener == nullptr) return fail("no way to open web addresses on this desktop");
    return app.url_opener->open(url);
}

}  // namespace korvane::commands
