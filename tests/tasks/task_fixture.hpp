#pragma once
// A running application's state on a temporary database file, with every desktop service faked.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "lib/app.hpp"
#include "settings/settings.hpp"
#include "support/test_support.hpp"
#include "tasks/task_fakes.hpp"

namespace korvane::testing {

class TaskFixture : public ::testing::Test {
protected:
    TaskFixture();

    App app();
    // The same handle without a managed state.
    App app_without_state();

    void change_settings(const std::function<void(Settings&)>& change);
    Settings current_settings();

    // Runs `sql` on the shared connection (under its lock); fails the test on an error.
    void execute(std::string_view sql);
    // The first column of the first row of `sql` as an integer (0 when there is no row).
    std::int64_t query_int(std::string_view sql);
    // The first column of the first row as text; "<null>" for NULL, "<none>" when there is no row.
    std::string query_text(std::string_view sql);

    // Stores a text as the given source at the given local time, as a command would.
    std::int64_t add_entry(std::string_view text, LocalDateTime at_time, std::string_view source = "manual");

    // Makes a later lock of the mutex find it poisoned, the way a failing holder leaves it.
    template <class T>
    static void poison(Guarded<T>& guarded) {
        try {
            auto held = guarded.lock();
            throw std::runtime_error("holder fails");
        } catch (const std::runtime_error&) {
        }
    }

    TempDir dir;
    FakeClock clock{at(2025, 3, 10, 9, 0, 0)};
    RecordingSleeper sleeper;
    FakeClipboard clipboard;
    FakeIdleTime idle_time;
    Journal journal;
    FakeWindow window{journal};
    FakeEvents events{journal};
    FixedFolders folders;
    std::shared_ptr<AppState> state;
};

}  // namespace korvane::testing
