#include "lib/setup.hpp"

#include <filesystem>
#include <memory>
#include <utility>

#include "db/connection.hpp"
#include "db/schema.hpp"
#include "lib/data_folder.hpp"
#include "lib/window_routines.hpp"
#include "settings/settings.hpp"
#include "settings/window_state.hpp"
#include "util/log.hpp"
#include "util/private_files.hpp"
#include "util/utf8.hpp"

namespace korvane {

namespace {

// SQLite takes the path as NUL-terminated UTF-8: a path that is not valid UTF-8 or holds a NUL byte
// cannot be handed over faithfully.
Result<std::string> database_path_text(const std::filesystem::path& path) {
    std::string text = path.string();
    if (!is_valid_utf8(text) || text.find('\0') != std::string::npos) {
        return fail("invalid database path: not UTF-8 text without NUL characters");
    }
    return text;
}

void log_upkeep_left(const db::UpkeepLeft& left) {
    std::string steps;
    for (const std::string& step : left.steps) {
        if (!steps.empty()) steps += ", ";
        steps += step;
    }
    log_target("korvane_lib")->warn("database upkeep left undone until the next start ({}): {}", left.error, steps);
}

}  // namespace

Result<BackgroundTasks> setup_app(SetupContext& context) {
    App& app = context.app;
    if (app.api_key_codec == nullptr) return fail("no API key protection available");

    const auto data_folder = app_data_folder(app.folders);
    if (!data_folder) return fail("unknown path");
    if (auto created = make_private_folder(*data_folder); !created) return fail(created.error());

    const std::filesystem::path settings_path = *data_folder / "settings.json";
    const std::filesystem::path db_file = *data_folder / "korvane.db";
    auto db_path = database_path_text(db_file);
    if (!db_path) return fail(db_path.error());

    // The database and its -wal and -shm files (which SQLite creates with the database's mode) hold
    // the whole clipboard history.
    // A failure reads like SQLite's own open failure: "{message}: {path}".
    if (auto made = make_private_file(db_file); !made) return fail(made.error() + ": " + *db_path);
    for (const char* suffix : {"-wal", "-shm"}) {
        if (auto tightened = tighten_private_file(*db_path + suffix); !tightened) {
            return fail(tightened.error() + ": " + *db_path + suffix);
        }
    }
    auto connection = db::Connection::open(*db_path, app.clock);
    if (!connection) return fail(connection.error());
    auto ready = db::prepare_database(*connection);
    if (!ready) return fail(ready.error());  // closes it
    // An existing store serves without its upkeep (a full disk, say); the next start tries again.
    if (!ready->empty()) log_upkeep_left(*ready);

    LoadedSettings loaded = load_settings(settings_path, *app.api_key_codec);
    if (loaded.defaulted) {
        if (auto written = write_settings_file(loaded.settings, settings_path, *app.api_key_codec); !written) {
            return fail(written.error());
        }
    }

    if (loaded.settings.autostart && app.autostart != nullptr) {
        // A registration that fails here is retried by the next save of the settings; nothing is said.
        (void)app.autostart->enable();
    }

    app.state = std::make_shared<AppState>(settings_path,
                                           std::make_shared<Guarded<db::Connection>>(std::move(*connection)),
                                           loaded.settings);
    if (auto pending = app.state->unrevealed_api_key.lock(); pending) **pending = loaded.unrevealed_api_key;

    if (auto hotkey = register_hotkey(app, loaded.settings.hotkey); !hotkey) {
        log_target("korvane_lib")->warn("全局快捷键注册失败（不影响使用）: {}", hotkey.error());
    }

    // The tray's handlers keep their own copy of the handle, which now carries the state.
    const App handle = app;
    auto tray = context.tray.create_tray(
        [handle](std::string_view id) { on_tray_menu_event(handle, id); },
        [handle](TrayIconEvent event) { on_tray_icon_event(handle, event); });
    if (!tray) return fail(tray.error());

    BackgroundTasks tasks = context.start_tasks(app);

    restore_window_state(app.main_window, data_folder);
    if (loaded.defaulted) show_main_and_emit(app, "focus-search");
    return tasks;
}

std::string setup_failure_message(std::string_view error) {
    return "Failed to setup app: error encountered during setup hook: " + std::string(error);
}

}  // namespace korvane
