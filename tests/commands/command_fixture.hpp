#pragma once
// A running program's handle on a temporary data folder and database, every desktop service faked,
// and the dispatcher driven with JSON arguments as the page sends them.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "commands/command_fakes.hpp"
#include "lib/app.hpp"
#include "support/app_fixture.hpp"

namespace korvane::testing {

using Json = nlohmann::json;

// The answer of a call dispatched without waiting for it.
struct Outcome {
    bool ok = false;
    std::string text;
};

struct Answer {
    bool handled = false;
    bool answered = false;
    bool ok = false;
    // The value's JSON text, or the error text.
    std::string text;
    Json value() const { return Json::parse(text); }
};

// The shared fixture's fakes plus the start-up, tray and settings services that only the commands,
// the tray and start-up reach.
class DesktopFixture : public AppFixture {
protected:
    // The handle with every service, `state` included (null until opened).
    App desktop_app();

    FakeHotkey hotkey{journal};
    FakeAutostart autostart{journal};
    RecordingOpener opener;
    PlainCodec codec;
};

class CommandTest : public DesktopFixture {
protected:
    CommandTest();

    // Dispatches and, for a known command, waits (bounded) for its one answer.
    Answer call(std::string_view name, Json args = Json::object());
    // Dispatches without waiting for the answer.
    std::future<Outcome> start(std::string_view name, Json args = Json::object());
    // The value of a call that must succeed.
    Json ok(std::string_view name, Json args = Json::object());
    // The error text of a call that must fail.
    std::string error(std::string_view name, Json args = Json::object());

    App app;
    // Last: its task threads are joined before anything they use goes.
    std::unique_ptr<commands::CommandDispatcher> dispatcher;
};

}  // namespace korvane::testing
