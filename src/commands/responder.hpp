#pragma once
// The one answer to one command call. Answering twice is impossible, and a call that is dropped
// unanswered (a task ended by a fault before it could answer) is rejected rather than left open.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/command_handler.hpp"

namespace korvane::commands {

inline constexpr std::string_view kUnanswered = "命令未能完成：内部错误";

class Responder {
public:
    explicit Responder(CommandReply reply) : reply_(std::move(reply)) {}
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder() { reject(std::string(kUnanswered)); }

    void resolve(std::string value_json) { answer(true, std::move(value_json)); }
    void reject(std::string error) { answer(false, std::move(error)); }

private:
    void answer(bool ok, std::string text) {
        CommandReply reply;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (answered_) return;
            answered_ = true;
            reply = std::move(reply_);
        }
        if (reply) reply(ok, std::move(text));
    }

    std::mutex mutex_;
    CommandReply reply_;
    bool answered_ = false;
};

}  // namespace korvane::commands
