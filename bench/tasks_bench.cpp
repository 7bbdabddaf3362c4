// Timing of the background loops' hot paths. Prints a Markdown table.
//  1. A clipboard pass when the clipboard has not changed: no read where the display reports
//     changes; one read, one trim, one SHA-256 where it cannot; no database work either way (every
//     statement SQLite runs is counted to show it).
//  2. The idle clean-up of 1,000 pending entries (50 passes of 20) against the local fake chat
//     service, with the time spent in the chat requests and in SQLite set apart.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "db/connection.hpp"
#include "db/entry_store.hpp"
#include "lib/app.hpp"
#include "openai/ai_requests.hpp"
#include "support/fake_chat_service.hpp"
#include "support/fake_app.hpp"
#include "support/test_support.hpp"
#include "tasks/clipboard_loop.hpp"
#include "tasks/idle_loop.hpp"
#include "util/log.hpp"

using namespace korvane;
using namespace korvane::testing;
using WallClock = std::chrono::steady_clock;

namespace {

// Counts the statements SQLite starts on a connection (FTS5's own inner statements included).
struct StatementMeter {
    std::uint64_t statements = 0;

    void attach(sqlite3* handle) { sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementMeter::on_trace, this); }
    static int on_trace(unsigned, void* self, void*, void*) {
        ++static_cast<StatementMeter*>(self)->statements;
        return 0;
    }
};

// Answers a clean-up request with a result for every item.
ScriptedReply clean_up_reply(const RecordedRequest& request) {
    const auto body = nlohmann::json::parse(request.body);
    const auto items = nlohmann::json::parse(body.at("messages").at(1).at("content").get<std::string>());
    nlohmann::ordered_json reply{{"items", nlohmann::ordered_json::array()}};
    for (const auto& item : items) {
        reply["items"].push_back({{"id", item.at("id")},
                                  {"clean", item.at("text")},
                                  {"title", "标题"},
                                  {"category", "代码"},
                                  {"tags", {"标签", "基准"}}});
    }
    return chat_reply(reply.dump());
}

double millis(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct World : FakeDesktop {
    TempDir dir;
    std::shared_ptr<AppState> state;
    StatementMeter meter;

    World() : state(open_test_state(dir.path(), clock)) { meter.attach((*state->db->lock())->handle()); }
    // No window: an alert reaches the page alone.
    App app() { return app_handle(state, nullptr); }
};

}  // namespace

int main() {
    log_target("korvane_lib::tasks")->set_level(spdlog::level::warn);  // one info line per pass is noise here
    std::printf("| case | work | wall time | per unit | notes |\n|---|---|---|---|---|\n");

    // 1. An unchanged clipboard, where the display reports changes (no read at all) and where it
    // cannot (the text read and hashed on every pass).
    for (const bool watched : {true, false}) {
        World world;
        world.clipboard.watch_changes(watched);
        world.clipboard.set(std::string(2000, 'x') + " 剪贴板里的一段文字 ");
        ClipboardLoop loop(world.app());
        loop.capture(true);  // stores it once
        const std::uint64_t statements_before = world.meter.statements;
        const int reads_before = world.clipboard.reads();
        constexpr int kPasses = 100'000;
        const auto start = WallClock::now();
        for (int i = 0; i < kPasses; ++i) loop.capture(true);
        const auto wall = WallClock::now() - start;
        std::printf("| clipboard pass, unchanged 2 KB text, %s | %d passes | %.1f ms | %.2f µs | clipboard reads: %d, "
                    "SQLite statements run: %llu |\n",
                    watched ? "changes reported" : "changes not reported", kPasses, millis(wall),
                    millis(wall) * 1000.0 / kPasses, world.clipboard.reads() - reads_before,
                    static_cast<unsigned long long>(world.meter.statements - statements_before));
    }

    {  // 2. Idle clean-up of 1,000 pending entries.
        World world;
        FakeChatService service;
        service.set_default_reply(clean_up_reply);
        constexpr int kEntries = 1000;
        for (int i = 0; i < kEntries; ++i) {
            world.clock.set(at(2025, 3, 10, 8) + std::chrono::seconds(i));
            auto held = world.state->db->lock();
            (void)db::insert_entry(**held, "第 " + std::to_string(i) + " 条：" + std::string(300, 'a'), "clipboard", true);
        }
        {
            auto settings = world.state->settings.lock();
            (*settings)->api_key = "sk-bench";
            (*settings)->base_url = service.base_url();
            (*settings)->idle_threshold_min = 0;
        }
        world.meter = {};
        world.meter.attach((*world.state->db->lock())->handle());

        IdleLoop loop(world.app());
        int passes = 0;
        const auto start = WallClock::now();
        while (service.request_count() < kEntries / 20) {
            loop.run_pass();
            ++passes;
        }
        const auto wall = WallClock::now() - start;
        const std::size_t requests = service.request_count();
        const std::uint64_t statements = world.meter.statements;

        // The same 50 requests again, on their own: what one pass spends waiting on the service
        // (building the request, the HTTP round trip on the loopback, the service, reading the reply).
        std::vector<PendingEntry> batch;
        for (int i = 0; i < 20; ++i) batch.push_back({i + 1, "第 " + std::to_string(i) + " 条：" + std::string(300, 'a')});
        const auto client = openai::build_ai_client(service.base_url(), "sk-bench", "m", world.sleeper);
        const auto chat_start = WallClock::now();
        for (int i = 0; i < passes; ++i) (void)openai::clean_entries(client, batch);
        const double chat_ms = millis(WallClock::now() - chat_start);

        const double our_ms = millis(wall) - chat_ms;
        const long unprocessed = [&] {
            auto held = world.state->db->lock();
            auto rows = db::list_pending_entries(**held, 10'000);
            return rows ? long(rows->size()) : -1L;
        }();
        std::printf("| idle clean-up, 1,000 pending entries | %d passes, %zu requests | %.1f ms | %.2f ms per pass | "
                    "waiting on the service %.1f ms (%.1f%%), our side %.1f ms (%.1f%%, %llu SQLite statements); "
                    "left unprocessed: %ld |\n",
                    passes, requests, millis(wall), millis(wall) / passes, chat_ms, 100.0 * chat_ms / millis(wall), our_ms,
                    100.0 * our_ms / millis(wall), static_cast<unsigned long long>(statements), unprocessed);
    }
    return 0;
}
