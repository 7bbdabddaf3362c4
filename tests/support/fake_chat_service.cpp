/*
 * Runs a cpp-httplib server on its own thread whose single handler passes each request to
 * take_reply, which records it and pops the next queued reply or calls the default maker; the
 * handler then shapes the HTTP answer from that reply's fields. One mutex guards the record, the
 * queue, the default maker and the stopping flag, and the condition variable lets delays and
 * stalls end early once the destructor sets that flag. Construction binds, starts the listener and
 * waits until it accepts, so a test can send at once.
 */
#include "support/fake_chat_service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace korvane::testing {

namespace {

// Only ASCII A to Z change, byte by byte, independent of locale: "Content-Type" becomes
// "content-type".
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only IPv4 addresses give a port; any other family gives -1, which no real port matches.
int port_of(const sockaddr_storage& address) {
    if (address.ss_family != AF_INET) return -1;
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The server's side of the connection from `remote_port` to `local_port`. cpp-httplib does not hand
// its socket to a handler, and closing without an answer needs it.
int find_connection_socket(int local_port, int remote_port) {
    std::error_code error;
    // The error_code form keeps a failure to list descriptors from throwing; the loop then does
    // not run and -1 comes back.
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(link.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        // Descriptors that are not connected sockets fail one of these calls and are skipped; the
        // listening socket has no peer.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
        // Both ports are compared because every accepted connection shares the local port: local
        // 41234 from remote 55001 picks that one connection.
        if (port_of(local) == local_port && port_of(peer) == remote_port) return fd;
    }
    return -1;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
    const auto it = headers.find(lower_ascii(name));
    return it == headers.end() ? std::string() : it->second;
}

std::string chat_reply_body(std::string_view content) {
    // The members around the content are there to show that a client ignores them.
    nlohmann::ordered_json reply = {
        {"id", "chatcmpl-fake"},
        {"object", "chat.completion"},
        {"model", "fake-model"},
        {"choices", nlohmann::ordered_json::array({{{"index", 0},
                                                    {"message", {{"role", "assistant"}, {"content", content}}},
                                                    {"finish_reason", "stop"}}})},
        {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}},
    };
    // -1 gives compact output with no indentation; false keeps non-ASCII content as UTF-8 rather
    // than escapes.
    return reply.dump(-1, ' ', false);
}

ScriptedReply chat_reply(std::string_view content) {
    ScriptedReply reply;
    reply.body = chat_reply_body(content);
    return reply;
}

ScriptedReply error_reply(int status, std::string body, std::string content_type) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

class FakeChatService::Server {
public:
    explicit Server(FakeChatService& service) : service_(service) {
        const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        };
        // Every method on any path goes to the one handler, so even an unexpected route is
        // recorded and answered from the script.
        http_.Post(".*", handle);
        http_.Get(".*", handle);
        http_.Put(".*", handle);
        http_.Patch(".*", handle);
        http_.Delete(".*", handle);
        http_.Options(".*", handle);
        // A worker waiting for a further request on an idle connection holds up stop() this long.
        http_.set_keep_alive_timeout(1);
    }

    // Binds on loopback to a port the system picks; the constructor treats a result at or below
    // zero as failure.
    int bind() { return http_.bind_to_any_port("127.0.0.1"); }
    void run() { http_.listen_after_bind(); }
    void stop() { http_.stop(); }
    // stop() does nothing to a server that has not begun its accept loop yet.
    void wait_until_running() const {
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.target = request.target;
        for (const auto& [name, value] : request.headers) recorded.headers.emplace(lower_ascii(name), value);
        recorded.body = request.body;
        // The request is recorded before any wait, so it counts even when it is then dropped.
        ScriptedReply reply = service_.take_reply(std::move(recorded));

        // A delay cut short by the destructor is handled like close_without_answer, so stopping
        // never sits out a scripted delay.
        if (!service_.wait_unless_stopping(reply.delay) || reply.close_without_answer) {
            const int fd = find_connection_socket(request.local_port, request.remote_port);
            // The client sees the connection end; cpp-httplib's own answer then fails to go out.
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
            return;
        }
        response.status = reply.status;
        if (reply.cut_body_after) {
            // The cut is capped at the body length: a 10-byte body with cut_body_after 50 sends
            // all 10 before the connection closes.
            const std::size_t sent = std::min(*reply.cut_body_after, reply.body.size());
            response.set_content_provider(
                reply.body.size(), reply.content_type,
                [this, body = reply.body, sent, stall = reply.stall](std::size_t, std::size_t, httplib::DataSink& sink) {
                    if (sent > 0) sink.write(body.data(), sent);
                    service_.wait_unless_stopping(stall);
                    return false;  // cpp-httplib closes the connection
                });
            return;
        }
        if (reply.streamed_bytes > 0) {
            // Chunked, so no length is announced: the body goes first, then 64 KiB pieces of
            // filler; 150000 streamed bytes go as 65536, 65536 and 18928.
            response.set_chunked_content_provider(
                reply.content_type,
                [body = reply.body, left = reply.streamed_bytes,
                 piece = std::string(std::size_t{64} << 10, reply.filler)](std::size_t, httplib::DataSink& sink) mutable {
                    // Clearing the body after it is written keeps later calls from sending it
                    // again.
                    if (!body.empty()) {
                        if (!sink.write(body.data(), body.size())) return false;
                        body.clear();
                    }
                    const std::size_t size = std::min(left, piece.size());
                    // A client that ended the transfer makes the write fail: stop there.
                    if (!sink.write(piece.data(), size)) return false;
                    left -= size;
                    // done() marks the end of the chunked body once the last piece is out.
                    if (left == 0) sink.done();
                    return true;
                });
            return;
        }
        // Setting the body directly avoids set_content, which would also set a Content-Type
        // header.
        if (reply.content_type.empty()) {
            response.body = reply.body;
        } else {
            response.set_content(reply.body, reply.content_type);
        }
    }

    FakeChatService& service_;
    httplib::Server http_;
};

FakeChatService::FakeChatService() : default_reply_([](const RecordedRequest&) { return chat_reply("ok"); }) {
    // Writing to a client that has gone must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // A proxy configured in the environment must never see, or answer for, this service.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    // Both spellings are set because HTTP clients differ in which one they read.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);

    // The server keeps a reference to this object, so it is made here, after every member it
    // reaches is constructed.
    server_ = std::make_unique<Server>(*this);
    port_ = server_->bind();
    if (port_ <= 0) throw std::runtime_error("the fake chat service cannot listen on 127.0.0.1");
    listener_ = std::thread([this] { server_->run(); });
    // Without this wait, a service destroyed right after construction would stop a server not yet
    // looping, and the join would hang.
    server_->wait_until_running();
}

FakeChatService::~FakeChatService() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // Set under the lock so a handler between its predicate check and its wait cannot miss the
        // notify below.
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    // Ending the accept loop lets run() return, so the join below can finish.
    server_->stop();
    listener_.join();
}

std::string FakeChatService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

void FakeChatService::enqueue(ScriptedReply reply) {
    const std::lock_guard<std::mutex> hold(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeChatService::set_default_reply(ReplyMaker make) {
    const std::lock_guard<std::mutex> hold(mutex_);
    default_reply_ = std::move(make);
}

std::vector<RecordedRequest> FakeChatService::requests() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
}

std::size_t FakeChatService::request_count() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return requests_.size();
}

ScriptedReply FakeChatService::take_reply(RecordedRequest request) {
    ReplyMaker make;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // Recorded before the reply is chosen, so a default maker that counts requests sees this
        // one included.
        requests_.push_back(request);
        if (!queue_.empty()) {
            ScriptedReply reply = std::move(queue_.front());
            queue_.pop_front();
            return reply;
        }
        // A copy, so set_default_reply on another thread can replace the maker while this copy
        // runs.
        make = default_reply_;
    }
    // Outside the lock: the maker may look at the service (e.g. count requests).
    return make(request);
}

bool FakeChatService::wait_unless_stopping(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate form returns true once stopping_ is set, so this gives true only after the
    // full duration; a zero duration just checks the flag once.
    return !stopping_changed_.wait_for(hold, duration, [this] { return stopping_; });
}

}  // namespace korvane::testing
