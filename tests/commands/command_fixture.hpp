#pragma once
// A running program's handle on a temporary data folder and database, every desktop service faked,
// and the dispatcher driven with JSON arguments as the page sends them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "commands/command_fakes.hpp"
#include "lib/app.hpp"
#include "platform/known_folders.hpp"
#include "support/test_support.hpp"

namespace korvane::testing {

using Json = nlohmann::json;

struct Answer {
    bool handled = false;
    bool answered = false;
    bool ok = false;
    // The value's JSON text, or the error text.
    std::string text;
    Json value() const { return Json::parse(text); }
};

class CommandTest : public ::testing::Test {
protected:
    CommandTest();

    // Dispatches and, for a known command, waits (bounded) for its one answer.
    Answer call(std::string_view name, const Json& args = Json::object());
    // The value of a call that must succeed.
    Json ok(std::string_view name, const Json& args = Json::object());
    // The error text of a call that must fail.
    std::string error(std::string_view name, const Json& args = Json::object());

    void change_settings(const std::function<void(Settings&)>& change);
    Settings current_settings();
    void execute(std::string_view sql);
    // First column of the first row; "<null>" for NULL, "<none>" without a row.
    std::string query_text(std::string_view sql);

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
    Journal journal;
    CountingSleeper sleeper;
    ScriptedClipboard clipboard;
    NoIdleTime idle_time;
    RecordingWindow window{journal};
    RecordingEvents events{journal};
    FixedFolders folders;
    FakeHotkey hotkey{journal};
    FakeAutostart autostart{journal};
    RecordingOpener opener;
    PlainCodec codec;
    App app;
    std::shared_ptr<AppState> state;
    // Last: its task threads are joined before anything they use goes.
    std::unique_ptr<commands::CommandDispatcher> dispatcher;
};

}  // namespace korvane::testing
