#pragma once
// A running program's handle on a temporary folder, with every desktop service the core reaches
// faked, and the database and settings helpers the command and task tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "settings/settings.hpp"
#include "support/fake_app.hpp"
#include "support/test_support.hpp"
#include "util/guarded.hpp"

namespace korvane::testing {

// The fakes are a base rather than members so that tests name them directly (`clipboard`, `journal`).
class AppFixture : public ::testing::Test, protected FakeDesktop {
protected:
    // Sets `state` to a fresh database and default settings in `folder`, created when missing.
    void open_state(const std::filesystem::path& folder);

    // The handle the background tasks get: `state` (null until opened) and the fakes, without the
    // start-up, tray and settings services.
    App core_app();

    void change_settings(const std::function<void(Settings&)>& change);
    Settings current_settings();

    // Runs `sql` on the shared connection (under its lock); fails the test on an error.
    void execute(std::string_view sql);
    // The first column of the first row of `sql` as an integer (0 when there is no row).
    std::int64_t query_int(std::string_view sql);
    // The first column of the first row as text or a number's digits; "<null>" for NULL, "<none>"
    // when there is no row.
    std::string query_text(std::string_view sql);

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
    // Goes before the fakes, whose clock its database connection reads.
    std::shared_ptr<AppState> state;
};

}  // namespace korvane::testing
