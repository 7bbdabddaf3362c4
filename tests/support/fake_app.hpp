#pragma once
// A program's handle with every desktop service faked, and its managed state on a fresh database,
// for tests and benchmarks.

#include <filesystem>
#include <memory>

#include "lib/app.hpp"
#include "lib/app_state.hpp"
#include "platform/known_folders.hpp"
#include "platform/main_window.hpp"
#include "support/fake_platform.hpp"
#include "support/test_support.hpp"
#include "util/local_time.hpp"

namespace korvane::testing {

// The fakes of the services the core reaches, owned together so that they outlive every handle made
// of them.
struct FakeDesktop {
    FakeClock clock{at(2025, 3, 10, 9, 0, 0)};
    Journal journal;
    RecordingSleeper sleeper;
    FakeClipboard clipboard;
    FakeIdleTime idle_time;
    FakeWindow window{journal};
    FakeEvents events{journal};
    FixedFolders folders;

    // The handle the background tasks get: the fakes, `main_window` (this desktop's window, or null
    // for none), and none of the start-up, tray and settings services.
    App app_handle(std::shared_ptr<AppState> state, MainWindow* main_window);
};

// Opens a new database with the schema in `folder` (which must exist) as "korvane.db", its connection
// reading `clock` (which must outlive the state), with default settings that name "settings.json" in
// the same folder. The chat service address points at a closed port, so that a chat request nobody
// arranged for fails at once. Throws when the database cannot be set up.
std::shared_ptr<AppState> open_test_state(const std::filesystem::path& folder, const Clock& clock);

}  // namespace korvane::testing
