#pragma once
// Replies of the fake chat service built from what a request asks for.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_chat_service.hpp"

namespace korvane::testing {

// The user message of a chat request.
inline std::string user_text_of(const RecordedRequest& request) {
    return nlohmann::json::parse(request.body).at("messages").at(1).at("content").get<std::string>();
}

inline std::string system_text_of(const RecordedRequest& request) {
    return nlohmann::json::parse(request.body).at("messages").at(0).at("content").get<std::string>();
}

// Answers a clean-up request with a result for each of the first `limit` items it names: clean text
// "整理：<text>", title "标题<id>", category "代码", tags ["标签","t<id>"].
inline FakeChatService::ReplyMaker clean_up_replies(std::size_t limit = SIZE_MAX) {
    return [limit](const RecordedRequest& request) {
        const auto items = nlohmann::json::parse(user_text_of(request));
        nlohmann::ordered_json reply{{"items", nlohmann::ordered_json::array()}};
        for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
            const auto id = items[i].at("id").get<std::int64_t>();
            reply["items"].push_back({{"id", id},
                                      {"clean", "整理：" + items[i].at("text").get<std::string>()},
                                      {"title", "标题" + std::to_string(id)},
                                      {"category", "代码"},
                                      {"tags", {"标签", "t" + std::to_string(id)}}});
        }
        return chat_reply(reply.dump());
    };
}

}  // namespace korvane::testing
