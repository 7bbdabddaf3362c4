#include "commands/settings_commands.hpp"

#include <string>
#include <string_view>

#include "lib/window_routines.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

namespace {

// Only the length and a colon are tested: the page's time inputs give the form, and a time such as
// "99:99" is harmless (it never matches the clock).
bool looks_like_time(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    return trimmed.size() == 5 && trimmed.find(':') != std::string_view::npos;
}

Status check_fields(const Settings& settings) {
    if (!looks_like_time(settings.summary_time)) return fail("汇总时间格式应为 HH:MM");
    if (!looks_like_time(settings.weekly_summary_time)) return fail("每周汇总时间格式应为 HH:MM");
    if (settings.weekly_summary_day < 1 || settings.weekly_summary_day > 7) {
        return fail("每周汇总星期应为 1（周一）至 7（周日）");
    }
    if (settings.theme != "dark" && settings.theme != "light" && settings.theme != "system") {
        return fail("主题必须是 dark / light / system");
    }
    return success();
}

// True when registering `text` would get past parsing, i.e. would unregister the current key.
bool hotkey_parses(const App& app, std::string_view text) {
    return app.hotkey != nullptr && app.hotkey->parse(text).ok();
}

}  // namespace

void AutostartUpdater::request(TaskRunner& runner, const App& app, bool enabled) {
    {
        const std::lock_guard<std::mutex> hold(wanted_mutex_);
        wanted_ = enabled;
    }
    if (!runner.spawn([this, app] { apply_latest(app); })) {
        log_target("korvane_lib::commands")->warn("开机自启设置失败: {}", "no thread could be started");
    }
}

void AutostartUpdater::apply_latest(const App& app) {
    const std::lock_guard<std::mutex> one_at_a_time(applying_);
    bool enabled = false;
    {
        const std::lock_guard<std::mutex> hold(wanted_mutex_);
        if (!wanted_) return;
        enabled = *wanted_;
    }
    Status changed = app.autostart == nullptr ? Status(fail("no auto-start facility on this desktop"))
                     : enabled              ? app.autostart->enable()
                                            : app.autostart->disable();
    if (!changed) log_target("korvane_lib::commands")->warn("开机自启设置失败: {}", changed.error());
}

Result<Settings> get_settings(AppState& state) {
    auto held = state.settings.lock();
    if (!held) return fail(held.error());
    return **held;
}

Result<Unit> save_settings(const App& app, AppState& state, const Settings& settings, TaskRunner& runner,
                           AutostartUpdater& autostart) {
    if (auto checked = check_fields(settings); !checked) return checked;

    std::optional<std::string> previous_hotkey;
    if (auto held = state.settings.lock(); held) previous_hotkey = (*held)->hotkey;
    const auto restore_previous_hotkey = [&] {
        if (previous_hotkey) (void)register_hotkey(app, *previous_hotkey);
    };

    if (auto registered = register_hotkey(app, settings.hotkey); !registered) {
        // A text that did not parse changed nothing; one that parsed already removed the old key.
        if (hotkey_parses(app, settings.hotkey)) restore_previous_hotkey();
        return registered;
    }
    if (app.api_key_codec == nullptr) {
        restore_previous_hotkey();
        return fail("no API key protection available");
    }
    auto pending = state.unrevealed_api_key.lock();
    if (!pending) {
        restore_previous_hotkey();
        return fail(pending.error());
    }
    // The page shows "" for a key that could not be revealed, and sends that back: the stored key is
    // kept, and revealed now if its key source has come back.
    Settings held_settings = settings;
    std::string still_unrevealed;
    std::string_view kept_key;
    if (settings.api_key.empty() && !(*pending)->empty()) {
        RevealedKey revealed = app.api_key_codec->reveal(**pending);
        if (!revealed.unavailable.empty() || !revealed.key.empty()) kept_key = **pending;
        if (!revealed.unavailable.empty()) still_unrevealed = **pending;
        held_settings.api_key = std::move(revealed.key);
    }
    if (auto written = write_settings_file(settings, state.settings_path, *app.api_key_codec, kept_key); !written) {
        restore_previous_hotkey();
        return written;
    }
    **pending = std::move(still_unrevealed);
    autostart.request(runner, app, settings.autostart);

    auto held = state.settings.lock();
    if (!held) return fail(held.error());
    **held = std::move(held_settings);
    return Unit{};
}

}  // namespace korvane::commands
