// How long the page waits for a command while a slow search runs. Prints a Markdown table.
//
// The store holds 10,000 mixed entries and one 250 KB log; the search is 100 lines pasted from that log
// (about 900 words), the kind of query whose full-text ranking takes seconds. While it runs, this
// thread plays the window's: it times how long dispatching the search itself keeps it, and then, each
// several times, the answer of a window command (get_window_state, answered on the calling thread), a
// read (get_tree_stats) and a write (add_entry). Goal: every one under 50 ms while the search runs.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/dispatcher.hpp"
#include "db/entry_store.hpp"
#include "support/fake_app.hpp"
#include "util/log.hpp"

using namespace korvane;
using namespace korvane::testing;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kWords[] = {"request", "worker", "status", "cache", "session", "timeout", "retry",
                                       "upstream", "handler", "queue", "commit", "socket", "client", "server"};

// A service log of about 250 KB: one line of nine words per event, most drawn from a small pool, as
// in real logs.
std::string service_log(std::mt19937_64& random) {
    static constexpr std::string_view kLevels[] = {"INFO", "WARN", "DEBUG", "ERROR"};
    std::string log;
    for (int line = 0; log.size() < 250'000; ++line) {
        log += "2025-03-10 09:" + std::to_string(10 + line % 50) + ":" + std::to_string(10 + line % 49) + " ";
        log += kLevels[random() % 4];
        log += " worker-" + std::to_string(random() % 8) + " id=" + std::to_string(100000 + line);
        for (int word = 0; word < 4; ++word) {
            log += ' ';
            log += kWords[random() % std::size(kWords)];
        }
        log += '\n';
    }
    return log;
}

// Lines [first, first + count) of `text`.
std::string lines_of(const std::string& text, std::size_t first, std::size_t count) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < first; ++i) from = text.find('\n', from) + 1;
    std::size_t to = from;
    for (std::size_t i = 0; i < count; ++i) to = text.find('\n', to) + 1;
    return text.substr(from, to - from);
}

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

double millis(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Answer {
    bool ok = false;
    std::string text;
};

// Dispatches `name` and returns the answer's future; the time dispatch itself took goes to `held`.
std::future<Answer> dispatch(commands::CommandDispatcher& dispatcher, std::string_view name, nlohmann::json args,
                             double* held = nullptr) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    const auto start = WallClock::now();
    const bool known = dispatcher.dispatch(name, std::move(args), [promise](bool ok, std::string text) {
        promise->set_value(Answer{ok, std::move(text)});
    });
    if (held != nullptr) *held = millis(WallClock::now() - start);
    if (!known) throw std::runtime_error("unknown command " + std::string(name));
    return future;
}

// The time until `name` answers, dispatched from this thread.
double answer_time(commands::CommandDispatcher& dispatcher, std::string_view name, nlohmann::json args) {
    const auto start = WallClock::now();
    auto answer = dispatch(dispatcher, name, std::move(args));
    const Answer got = answer.get();
    if (!got.ok) throw std::runtime_error(std::string(name) + ": " + got.text);
    return millis(WallClock::now() - start);
}

}  // namespace

int main() {
    log_target("korvane_lib")->set_level(spdlog::level::warn);
    bench::ScratchFolder folder("korvane-latency-");
    FakeDesktop desktop;
    std::shared_ptr<AppState> state = open_test_state(folder.path(), desktop.clock);

    std::mt19937_64 random(7);
    const std::string log = service_log(random);
    {
        auto held = state->db->lock();
        bench::CorpusGenerator corpus(11, "数据库", bench::kCommonHanzi, kWords);
        (void)bench::require(db::execute_batch(**held, "BEGIN"), "begin");
        for (std::uint64_t i = 0; i < 10'000; ++i) {
            (void)bench::require(db::insert_entry(**held, corpus.next(i), "clipboard", false), "insert");
        }
        (void)bench::require(db::insert_entry(**held, log, "clipboard", false), "insert the log");
        (void)bench::require(db::execute_batch(**held, "COMMIT"), "commit");
    }
    const std::string query = lines_of(log, 1000, 100);

    App app = desktop.app_handle(state, &desktop.window);
    commands::CommandDispatcher dispatcher(app);

    std::printf("| while a search of %zu words (%zu bytes) runs | median | slowest | runs |\n|---|---|---|---|\n",
                word_count(query), query.size());
    std::vector<double> dispatch_held, window, read, write, search_total;
    std::vector<bool> still_running;
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        double held = 0;
        const auto search_start = WallClock::now();
        auto search = dispatch(dispatcher, "search", {{"query", query}}, &held);
        dispatch_held.push_back(held);
        for (int i = 0; i < 5; ++i) {
            window.push_back(answer_time(dispatcher, "get_window_state", nlohmann::json::object()));
            read.push_back(answer_time(dispatcher, "get_tree_stats", nlohmann::json::object()));
            write.push_back(answer_time(dispatcher, "add_entry",
                                        {{"content", "note " + std::to_string(run) + "-" + std::to_string(i)}}));
        }
        still_running.push_back(search.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
        const Answer found = search.get();
        search_total.push_back(millis(WallClock::now() - search_start));
        if (!found.ok) std::fprintf(stderr, "search failed: %s\n", found.text.c_str());
    }
    const auto row = [](const char* what, const std::vector<double>& values) {
        std::printf("| %s | %.2f ms | %.2f ms | %zu |\n", what, median(values),
                    *std::max_element(values.begin(), values.end()), values.size());
    };
    row("dispatching the search (the calling thread held)", dispatch_held);
    row("get_window_state answered", window);
    row("get_tree_stats answered", read);
    row("add_entry answered", write);
    row("the search itself", search_total);
    const auto running = std::count(still_running.begin(), still_running.end(), true);
    std::printf("\nThe search was still running after the last timed command in %ld of %d runs.\n", long(running),
                kRuns);
    return 0;
}
