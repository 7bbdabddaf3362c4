#pragma once
// The page's own commands as the desktop shell hands them on. The shell itself answers its window
// operations and the page-ready call; every other command name reaches a CommandHandler.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane {

// The answer to one command: ok with the value's JSON text, or not ok with an error text. It may be
// called from any thread, at most once; the shell delivers it to the page on its own thread.
using CommandReply = std::function<void(bool ok, std::string value_json_or_error)>;

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // Returns false, without calling `reply`, when no command has this name; the shell then answers
    // "Command <name> not found". A command that is known answers through `reply` now or later; a
    // reply that is dropped unanswered reaches the page as an error. The arguments are handed over,
    // never copied: a copy of a deeply nested value recurses once per level.
    virtual bool dispatch(std::string_view name, nlohmann::json args, CommandReply reply) = 0;
};

}  // namespace korvane
