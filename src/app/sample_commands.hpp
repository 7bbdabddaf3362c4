#pragma once
// A few commands for the end-to-end tests of the shell, answered only when the program runs under
// test automation (KORVANE_AUTOMATION=1). Everything else goes on to `next`, the program's own
// dispatcher when there is one.

#include "platform/clipboard.hpp"
#include "platform/command_handler.hpp"
#include "platform/event_sink.hpp"

namespace korvane {

class SampleCommands final : public CommandHandler {
public:
    SampleCommands(Clipboard& clipboard, EventSink& events, CommandHandler* next)
        : clipboard_(clipboard), events_(events), next_(next) {}

    // "ping" → "pong"; "fail" → the error "失败：示例"; "read_clipboard" → the clipboard's text read
    // on a worker thread (null when there is none); "write_clipboard" {text}; "emit" {name,
    // payload} sends an event back to the page.
    bool dispatch(std::string_view name, nlohmann::json args, CommandReply reply) override;

private:
    Clipboard& clipboard_;
    EventSink& events_;
    CommandHandler* next_;
};

}  // namespace korvane
