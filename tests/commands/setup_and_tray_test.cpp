// Start-up on a fresh or existing data folder, its fatal failures, and the tray, hot-key and
// second-launch handlers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/command_fixture.hpp"
#include "commands/entry_commands.hpp"
#include "commands/reminder_commands.hpp"
#include "commands/search_command.hpp"
#include "commands/settings_commands.hpp"
#include "commands/task_runner.hpp"
#include "lib/app.hpp"
#include "lib/setup.hpp"
#include "db/db_test_support.hpp"
#include "db/entry_store.hpp"
#include "db/schema.hpp"
#include "lib/window_routines.hpp"
#include "support/scoped_umask.hpp"
#include "support/sqlite_faults.hpp"
#include "support/test_support.hpp"
#include "settings/settings.hpp"
#include "util/atomic_file.hpp"

namespace korvane::testing {
namespace {

// Fixture that runs the start-up routine against a fake tray and a data root inside the test's
// folder.
class SetupTest : public DesktopFixture {
protected:
    SetupTest() : app(desktop_app()) {
        // request_exit only records the status, so the quit handler can be tested without ending
        // the process.
        app.url_opener = nullptr;
        app.request_exit = [this](int status) { exit_status = status; };
        // Start-up places its files in a subfolder of this root, which data() names.
        folders.data = dir / "share";
    }

    std::filesystem::path data() { return dir / "share" / "com.korvane.desktop"; }

    // The task starter only counts its calls and returns no tasks, so a test can see whether
    // start-up reached that step without any background work running.
    Result<BackgroundTasks> run_setup() {
        SetupContext context{.app = app, .tray = tray, .start_tasks = [this](const App&) {
                                 ++task_starts;
                                 return BackgroundTasks{};
                             }};
        return setup_app(context);
    }

    FakeTray tray;
    // Stays empty until the quit item calls request_exit.
    std::optional<int> exit_status;
    int task_starts = 0;
    App app;
};

// With no data folder at all, start-up creates the database and the default settings file,
// registers the default hot-key, builds the tray once and starts the tasks once.
TEST_F(SetupTest, FirstRunCreatesEverythingAndShowsTheWindow) {
    auto started = run_setup();
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_TRUE(std::filesystem::exists(data() / "korvane.db"));
    auto written = read_whole_file(data() / "settings.json");
    ASSERT_TRUE(written.ok());
    EXPECT_NE(written->find("\"hotkey\": \"ctrl+alt+space\""), std::string::npos) << *written;
    ASSERT_NE(app.state, nullptr);
    EXPECT_EQ(app.state->settings_path, data() / "settings.json");
    EXPECT_EQ(tray.created, 1);
    EXPECT_EQ(task_starts, 1);
    EXPECT_EQ(hotkey.bound, "alt+space");
    // Hot-key registration comes first. The window is then shown and focused, and focus-search is
    // sent, because no valid settings file existed.
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"hotkey:unregister_all", "hotkey:register alt+space",
                                                          "window:show", "window:focus", "event:focus-search null"}));
}

// A umask of 022 would leave the folder 0755 and files 0644. Start-up must narrow them to 0700 and
// 0600, both for files it creates and for files left by an earlier run.
TEST_F(SetupTest, DataFolderAndDatabaseAreTheUsersAloneUnderAnOpenUmask) {
    const ScopedUmask open_umask(022);
    struct Case {
        const char* name;
        bool left_by_earlier_run;  // the folder 0755 and the database files 0644, as an earlier run left them
    };
    for (const Case c : {Case{"first run", false}, Case{"earlier run", true}}) {
        // Each case starts with no data root, so the first-run case really creates everything.
        std::filesystem::remove_all(dir / "share");
        if (c.left_by_earlier_run) {
            std::filesystem::create_directories(data());
            for (const char* name : {"korvane.db", "korvane.db-wal", "korvane.db-shm"}) {
                std::ofstream{data() / name};
                std::filesystem::permissions(data() / name, std::filesystem::perms(0644));
            }
            ASSERT_EQ(permissions_of(data()), 0755);
        }
        // Dropping the state lets start-up run again as if the program had just launched.
        app.state.reset();
        auto started = run_setup();
        ASSERT_TRUE(started.ok()) << c.name << ": " << started.error();
        EXPECT_EQ(permissions_of(data()), 0700) << c.name;
        for (const char* name : {"korvane.db", "korvane.db-wal", "korvane.db-shm", "settings.json"}) {
            EXPECT_EQ(permissions_of(data() / name), 0600) << c.name << ": " << name;
        }
    }
}

// A second start finds valid settings, so the window stays hidden. The saved geometry is applied
// as size first, then position.
TEST_F(SetupTest, ValidSettingsKeepTheWindowHiddenAndRestoreGeometry) {
    ASSERT_TRUE(run_setup().ok());
    ASSERT_TRUE(replace_file_atomically(data() / "window-state.json", data() / "window-state.tmp",
                                        R"({"compactWidth":800,"compactHeight":600,"x":10,"y":20})")
                    .ok());
    journal.clear();
    app.state.reset();
    ASSERT_TRUE(run_setup().ok());
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"hotkey:unregister_all", "hotkey:register alt+space",
                                                          "window:size 800x600", "window:position 10,20"}));
}

// An unparsable settings file is overwritten with the defaults, and the window is shown as on a
// first run.
TEST_F(SetupTest, DamagedSettingsFileIsReplacedByDefaultsAndWindowShown) {
    std::filesystem::create_directories(data());
    { std::ofstream(data() / "settings.json") << "{ not json"; }
    ASSERT_TRUE(run_setup().ok());
    EXPECT_NE(read_whole_file(data() / "settings.json")->find("\"theme\": \"light\""), std::string::npos);
    EXPECT_EQ(journal.lines().back(), "event:focus-search null");
}

TEST_F(SetupTest, AutostartIsEnabledSilentlyWhenSet) {
    std::filesystem::create_directories(data());
    Settings settings = default_settings();
    settings.autostart = true;
    ASSERT_TRUE(write_settings_file(settings, data() / "settings.json", codec).ok());
    // Autostart is enabled at start-up even though the fake fails, and unlike a save, that failure
    // is not logged.
    autostart.failing = true;
    LogCapture log;
    ASSERT_TRUE(run_setup().ok());
    EXPECT_EQ(journal.lines().front(), "autostart:enable");
    EXPECT_TRUE(log.lines().empty());
}

// A keyring that is locked or slow at start must not cost the user the API key: the page gets "" and
// sends it back with the next save, which keeps the stored key; a save after the keyring is back
// reveals it.
TEST_F(SetupTest, AKeyWhoseSourceIsUnavailableAtStartSurvivesSavesAndIsRevealedWhenItIsBack) {
    std::filesystem::create_directories(data());
    Settings settings = default_settings();
    settings.api_key = "sk-live-123";
    ASSERT_TRUE(write_settings_file(settings, data() / "settings.json", codec).ok());

    // The codec fails to reveal the stored key with this text. Start-up still succeeds and logs
    // one warning that must not contain the key.
    codec.unavailable = "Secret Service: no answer within 4 s";
    LogCapture log;
    ASSERT_TRUE(run_setup().ok());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("korvane_lib::settings|warning|the API key could not be revealed")) << lines[0];
    EXPECT_EQ(lines[0].find("sk-live-123"), std::string::npos);

    // A local runner and autostart updater let save_settings be called directly, as the page's
    // save would reach it.
    commands::TaskRunner runner;
    commands::AutostartUpdater autostart_updater;
    // Copies the held record, which has an empty key while it cannot be revealed, changes only the
    // theme and saves it, as the page does.
    const auto save_from_page = [&](std::string_view theme) {
        Settings from_page = *app.state->settings.lock().value();
        EXPECT_EQ(from_page.api_key, "") << "the page is shown no key while it cannot be revealed";
        from_page.theme = std::string(theme);
        ASSERT_TRUE(commands::save_settings(app, *app.state, from_page, runner, autostart_updater).ok());
    };
    save_from_page("dark");
    // Saving the empty key keeps the stored one in the file, and the save adds no log line.
    EXPECT_NE(read_whole_file(data() / "settings.json")->find(R"("apiKey": "plain:sk-live-123")"), std::string::npos);
    EXPECT_EQ(log.lines().size(), 1u);

    // With the codec answering again, the next save reveals the key: the file keeps it and the
    // held record now has it.
    codec.unavailable.reset();
    save_from_page("system");
    const std::string file = *read_whole_file(data() / "settings.json");
    EXPECT_NE(file.find(R"("apiKey": "plain:sk-live-123")"), std::string::npos) << file;
    EXPECT_NE(file.find(R"("theme": "system")"), std::string::npos) << file;
    const Settings held = *app.state->settings.lock().value();
    EXPECT_EQ(held.api_key, "sk-live-123");
    EXPECT_EQ(held.theme, "system");

    // Revealed once, the key is the held one: no further attempt to reveal.
    const int reveals = codec.reveals;
    Settings again = held;
    again.theme = "light";
    ASSERT_TRUE(commands::save_settings(app, *app.state, again, runner, autostart_updater).ok());
    EXPECT_EQ(codec.reveals, reveals);
}

// A refused default hot-key costs one warning; the tray is still created and start-up succeeds.
TEST_F(SetupTest, HotkeyFailureLogsOneWarningAndStartUpGoesOn) {
    hotkey.refuse = {"alt+space"};
    LogCapture log;
    ASSERT_TRUE(run_setup().ok());
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "korvane_lib|warning|全局快捷键注册失败（不影响使用）: the key alt+space is held by another program"});
    EXPECT_EQ(tray.created, 1);
}

TEST_F(SetupTest, FatalStepsGiveTheirTextAndStopStartUp) {
    {
        // Without a data folder, start-up stops with "unknown path". The root is restored
        // afterwards for the next block.
        folders.data.reset();
        auto result = run_setup();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "unknown path");
        folders.data = dir / "share";
    }
    {
        // The data folder's parent is a file.
        { std::ofstream(dir / "share") << "x"; }
        auto result = run_setup();
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
        std::filesystem::remove(dir / "share");
    }
    {
        // A folder where the database file should be: SQLite cannot open it.
        std::filesystem::create_directories(data() / "korvane.db");
        auto result = run_setup();
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find("korvane.db"), std::string::npos) << result.error();
        EXPECT_FALSE(std::filesystem::exists(data() / "settings.json"));
        std::filesystem::remove(data() / "korvane.db");
    }
    {
        // A folder where the settings file should be: the defaults cannot be written.
        std::filesystem::create_directories(data() / "settings.json");
        auto result = run_setup();
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
        std::filesystem::remove(data() / "settings.json");
    }
    // All four failures above happen before the state is registered, the tray is built or the
    // tasks are started.
    EXPECT_EQ(app.state, nullptr);
    EXPECT_EQ(tray.created, 0);
    EXPECT_EQ(task_starts, 0);
    {
        // The tray is built after the state is registered, so its failure leaves the state in
        // place but starts no tasks. setup_failure_message wraps the text for display.
        tray.failure = "no tray host";
        auto result = run_setup();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "no tray host");
        EXPECT_NE(app.state, nullptr);  // the state stays registered; no loop started
        EXPECT_EQ(task_starts, 0);
        EXPECT_EQ(setup_failure_message(result.error()),
                  "Failed to setup app: error encountered during setup hook: no tray host");
    }
}

TEST_F(SetupTest, AStoreOfTheReleaseBeforeStartsOnAFullDiskAndGetsItsUpkeepAtTheNextStart) {
    // The store as the release before left it: no query indexes, the full-text rows not marked as
    // being at their documents' row ids, and not a page to spare in the file.
    std::filesystem::create_directories(data());
    {
        // Builds a current store with three entries and one reminder, then drops three query
        // indexes, resets user_version to 0 and vacuums so the file has no free pages.
        auto opened = db::Connection::open((data() / "korvane.db").string(), clock);
        ASSERT_TRUE(opened.ok()) << opened.error();
        ASSERT_TRUE(db::init_db(*opened).ok());
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(db::insert_entry(*opened, "alpha note " + std::to_string(i), "manual", false).ok());
        }
        ASSERT_TRUE(db::execute_batch(*opened,
                                      "INSERT INTO reminders (title, kind, time_of_day, next_fire_at, created_at) "
                                      "VALUES ('喝水', 'daily', '08:00', '2025-03-10 08:00:00', '2025-03-09 10:00:00');"
                                      "DROP INDEX idx_entries_pending; DROP INDEX idx_entries_category_created;"
                                      "DROP INDEX idx_entries_source_created; PRAGMA user_version = 0; VACUUM")
                        .ok());
    }
    // The entries' indexes and the full-text mark.
    const auto store_state = [&](db::Connection& connection) {
        return std::pair(db::testing::query_value(connection,
                                                  "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                                                  "WHERE name LIKE 'idx_entries_%' ORDER BY name)"),
                         db::testing::query_value(connection, "PRAGMA user_version"));
    };
    {
        // While full_disk lives the store cannot grow. Start-up still succeeds and reports the
        // three index builds it could not do in one warning.
        const NoRoomToGrow full_disk;
        LogCapture log;
        auto started = run_setup();
        ASSERT_TRUE(started.ok()) << started.error();
        EXPECT_EQ(log.lines(), std::vector<std::string>{
                                   "korvane_lib|warning|database upkeep left undone until the next start (database "
                                   "or disk is full): index idx_entries_pending, index idx_entries_category_created, "
                                   "index idx_entries_source_created"});
        EXPECT_EQ(tray.created, 1);
        EXPECT_EQ(task_starts, 1);

        // Reads are served and the writes that fit go in; the others say why they did not.
        auto hits = commands::search(*app.state, "alpha", std::nullopt);
        ASSERT_TRUE(hits.ok()) << hits.error();
        EXPECT_EQ(hits->size(), 3u);
        commands::EntryFilter by_source;
        by_source.source = "manual";
        auto page = commands::list_entries_filtered(*app.state, by_source);
        ASSERT_TRUE(page.ok()) << page.error();
        EXPECT_EQ(page->total, 3u);
        EXPECT_TRUE(commands::set_reminder_enabled(*app.state, clock, 1, false).ok());
        EXPECT_EQ(commands::add_entry(*app.state, std::string(100'000, 'x')).error(), "database or disk is full");
        auto held = app.state->db->lock();
        ASSERT_TRUE(held.ok());
        // The indexes are still missing, yet user_version is already 1, so setting that mark
        // needed no room.
        EXPECT_EQ(store_state(**held), std::pair(std::string("idx_entries_created idx_entries_processed "
                                                             "idx_entries_source"),
                                                 std::string("1")));
    }
    // A start with room to grow logs nothing, builds all six indexes and keeps the reminder
    // disabled by the toggle made on the full disk.
    app.state.reset();
    LogCapture log;
    ASSERT_TRUE(run_setup().ok());
    EXPECT_TRUE(log.lines().empty());
    auto held = app.state->db->lock();
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(store_state(**held),
              std::pair(std::string("idx_entries_category_created idx_entries_created idx_entries_pending "
                                    "idx_entries_processed idx_entries_source idx_entries_source_created"),
                        std::string("1")));
    EXPECT_EQ(db::testing::query_value(**held, "SELECT enabled FROM reminders WHERE id = 1"), "0");
}

// Each known menu id shows, focuses and sends its own event. "Show" and "" match no id and do
// nothing, and only "quit" calls request_exit, with status 0.
TEST_F(SetupTest, TrayHandlersActOnTheWindow) {
    ASSERT_TRUE(run_setup().ok());
    journal.clear();
    window.set_visible(false);
    struct Case {
        const char* id;
        const char* event;
    };
    const Case cases[] = {{"show", "focus-search"},     {"today", "show-summary"}, {"reminders", "show-reminders"},
                          {"settings", "show-settings"}, {"about", "show-about"}};
    for (const Case& c : cases) {
        tray.on_menu_item(c.id);
        EXPECT_EQ(journal.lines(), (std::vector<std::string>{"window:show", "window:focus",
                                                              std::string("event:") + c.event + " null"}))
            << c.id;
        journal.clear();
    }
    tray.on_menu_item("Show");
    tray.on_menu_item("");
    EXPECT_TRUE(journal.lines().empty());
    EXPECT_FALSE(exit_status);
    tray.on_menu_item("quit");
    EXPECT_EQ(exit_status, 0);
}

// Only a left Click whose third field is true toggles the window. A false third field, other
// buttons, double clicks and hover events are all ignored.
TEST_F(SetupTest, OnlyAReleasedLeftClickToggles) {
    ASSERT_TRUE(run_setup().ok());
    using Kind = TrayIconEvent::Kind;
    using Button = TrayIconEvent::Button;
    window.set_visible(false);
    const TrayIconEvent ignored[] = {{Kind::Click, Button::Left, false}, {Kind::Click, Button::Right, true},
                                     {Kind::Click, Button::Middle, true}, {Kind::DoubleClick, Button::Left, true},
                                     {Kind::Enter, Button::Left, true},  {Kind::Move, Button::Left, true},
                                     {Kind::Leave, Button::Left, true}};
    journal.clear();
    for (const TrayIconEvent& event : ignored) tray.on_icon_event(event);
    EXPECT_TRUE(journal.lines().empty());

    // The first release shows the hidden window; the second hides it again.
    tray.on_icon_event({Kind::Click, Button::Left, true});
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"window:show", "window:focus", "event:focus-search null"}));
    journal.clear();
    tray.on_icon_event({Kind::Click, Button::Left, true});
    EXPECT_EQ(journal.lines(), std::vector<std::string>{"window:hide"});
}

TEST_F(SetupTest, HotkeyPressTogglesAndUnknownVisibilityCountsAsHidden) {
    ASSERT_TRUE(run_setup().ok());
    window.set_visible(true);
    journal.clear();
    ASSERT_TRUE(hotkey.on_press);
    // The registered press callback toggles the visible window off, and a Released event
    // afterwards adds nothing to the journal.
    hotkey.on_press();
    EXPECT_EQ(journal.lines(), std::vector<std::string>{"window:hide"});
    on_hotkey_event(app, HotkeyState::Released);
    EXPECT_EQ(journal.lines().size(), 1u);

    // With visibility unknown, toggling takes the window as hidden and shows it.
    window.set_visible(std::nullopt);
    journal.clear();
    toggle_main_window(app);
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"window:show", "window:focus", "event:focus-search null"}));
}

TEST_F(SetupTest, SecondLaunchShowsTheWindowEvenWithoutOne) {
    // A second launch shows and focuses the window and sends focus-search.
    on_second_instance(app);
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"window:show", "window:focus", "event:focus-search null"}));
    journal.clear();
    // Without a main window, the second-launch handler and the toggle together leave just one
    // focus-search event in the journal.
    app.main_window = nullptr;
    on_second_instance(app);
    toggle_main_window(app);
    EXPECT_EQ(journal.lines(), std::vector<std::string>{"event:focus-search null"});
}

// Binds "a" first so later steps can show whether it survives.
TEST_F(SetupTest, RegisterHotkeySteps) {
    ASSERT_TRUE(register_hotkey(app, "ctrl+a").ok());
    journal.clear();
    // Does not parse: nothing changes.
    EXPECT_EQ(register_hotkey(app, "shift+b").error(), "快捷键解析失败: unknown key in \"shift+b\"");
    EXPECT_EQ(hotkey.bound, "a");
    EXPECT_TRUE(journal.lines().empty());
    // The same key again: unregistered, then registered.
    ASSERT_TRUE(register_hotkey(app, "ctrl+a").ok());
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"hotkey:unregister_all", "hotkey:register a"}));
    // Held elsewhere: no key is left.
    hotkey.refuse = {"b"};
    EXPECT_EQ(register_hotkey(app, "ctrl+b").error(), "the key b is held by another program");
    EXPECT_FALSE(hotkey.bound);
}

}  // namespace
}  // namespace korvane::testing
