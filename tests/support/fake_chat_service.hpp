#pragma once
// A stand-in for an OpenAI-compatible chat-completions service, listening on 127.0.0.1 at a port
// the system picks. It records every request and answers from a script: queued replies first, in
// order, then the default reply. Started on construction, stopped on destruction.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvane::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent on the request line, still percent-encoded
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;

    // The first value of a header (name in any case), "" when absent.
    std::string header(std::string_view name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Waited before anything is answered.
    std::chrono::milliseconds delay{0};
    // Close the connection without a single byte of answer.
    bool close_without_answer = false;
    // Send the head (announcing the whole body) and only this many body bytes, wait `stall`, then
    // close the connection.
    std::optional<std::size_t> cut_body_after;
    std::chrono::milliseconds stall{0};
    // After `body`, stream this many bytes of `filler` repeated, chunked and made as they are sent,
    // so that a reply of hundreds of megabytes is never held in memory here.
    std::size_t streamed_bytes = 0;
    char filler = 'x';
};

// {"choices":[{"message":{"role":"assistant","content":<content>}}]} as the service sends it.
std::string chat_reply_body(std::string_view content);

// A 200 answer whose content is `content`.
ScriptedReply chat_reply(std::string_view content);

// Any status with a body, e.g. error_reply(429, "slow down").
ScriptedReply error_reply(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");

class FakeChatService {
public:
    using ReplyMaker = std::function<ScriptedReply(const RecordedRequest&)>;

    // Answers chat_reply("ok") when nothing is queued.
    FakeChatService();
    ~FakeChatService();
    FakeChatService(const FakeChatService&) = delete;
    FakeChatService& operator=(const FakeChatService&) = delete;

    // "http://127.0.0.1:<port>/v1"
    std::string base_url() const;
    int port() const { return port_; }

    void enqueue(ScriptedReply reply);
    // The answer when the queue is empty, made from the request (e.g. echoing the ids it names).
    void set_default_reply(ReplyMaker make);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;

private:
    class Server;

    // Records the request and picks its answer.
    ScriptedReply take_reply(RecordedRequest request);
    // Waits `duration` unless the service is being stopped; false when it is.
    bool wait_unless_stopping(std::chrono::milliseconds duration);

    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    std::vector<RecordedRequest> requests_;
    std::deque<ScriptedReply> queue_;
    ReplyMaker default_reply_;

    std::unique_ptr<Server> server_;
    int port_ = 0;
    std::thread listener_;
};

}  // namespace korvane::testing
