/*
 * Answers a few fixed command names itself and passes every other name, with its arguments and
 * reply, to the next handler. A false return means no handler in the chain took the name.
 */
#include "app/sample_commands.hpp"

#include <thread>

namespace korvane {

bool SampleCommands::dispatch(std::string_view name, nlohmann::json args, CommandReply reply) {
    if (name == "ping") {
        reply(true, R"("pong")");
        return true;
    }
    if (name == "fail") {
        reply(false, "失败：示例");
        return true;
    }
    if (name == "read_clipboard") {
        // Read off the main thread, the way the capture loop reads it.
        std::thread([this, reply = std::move(reply)] {
            try {
                const auto text = clipboard_.read_text();
                // No text answers the JSON literal null; a text is encoded as a JSON string, so
                // ab"c becomes "ab\"c".
                reply(true, text ? nlohmann::json(*text).dump() : "null");
            } catch (const std::exception& e) {
                reply(false, e.what());
            }
        }).detach();
        return true;
    }
    if (name == "write_clipboard") {
        const auto text = args.find("text");
        if (text == args.end() || !text->is_string()) {
            reply(false, "text missing");
        } else {
            // The result of write_text is the success flag; the value is null either way.
            reply(clipboard_.write_text(text->get<std::string>()), "null");
        }
        return true;
    }
    if (name == "emit") {
        const auto event = args.find("name");
        if (event == args.end() || !event->is_string()) {
            reply(false, "name missing");
            return true;
        }
        const auto payload = args.find("payload");
        events_.emit(event->get<std::string>(), payload != args.end() ? payload->dump() : "null");
        reply(true, "null");
        return true;
    }
    // With no next handler, an unknown name gives false.
    return next_ != nullptr && next_->dispatch(name, std::move(args), std::move(reply));
}

}  // namespace korvane
