#pragma once
// What the chat-client tests share: a sleeper that only records, and a client aimed at a fresh fake
// chat service.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "openai/ai_client.hpp"
#include "support/fake_chat_service.hpp"
#include "util/sleeper.hpp"

namespace korvane::testing {

// Records each wait in whole seconds and returns at once.
class RecordingSleeper final : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override {
        const std::lock_guard<std::mutex> hold(mutex_);
        waits_.push_back(std::chrono::duration<double>(duration).count());
    }
    std::vector<double> waits() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> waits_;
};

class ChatServiceTest : public ::testing::Test {
protected:
    // Short enough that a broken test ends soon, long enough for a slow sanitiser build.
    static constexpr std::chrono::milliseconds kTestTimeout = std::chrono::seconds(10);

    openai::AiClient client(const std::string& api_key = "sk-test-key") {
        openai::AiClient made = openai::build_ai_client(service.base_url(), api_key, "m", sleeper);
        made.request_timeout = kTestTimeout;
        return made;
    }

    // The user text of a recorded request, read back as JSON.
    static nlohmann::json user_items(const RecordedRequest& request) {
        return nlohmann::json::parse(user_text(request));
    }
    static std::string user_text(const RecordedRequest& request) {
        return nlohmann::json::parse(request.body).at("messages").at(1).at("content").get<std::string>();
    }
    static std::string system_text(const RecordedRequest& request) {
        return nlohmann::json::parse(request.body).at("messages").at(0).at("content").get<std::string>();
    }

    FakeChatService service;
    RecordingSleeper sleeper;
};

}  // namespace korvane::testing
