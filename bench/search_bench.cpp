// Timing of the search command and of the two browsing commands over 10,000 and 100,000 entries
// (about 400 characters each, Chinese and English mixed), each compared with a bare full-text query
// of the same words on the same table. Prints a Markdown table. Run it from a Release build.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/entry_commands.hpp"
#include "commands/search_command.hpp"
#include "db/connection.hpp"
#include "db/entry_store.hpp"
#include "db/schema.hpp"
#include "lib/app_state.hpp"
#include "settings/settings.hpp"

#include "bench_support.hpp"

namespace {

using namespace korvane;
using namespace korvane::bench;
using Steady = std::chrono::steady_clock;

constexpr std::string_view kChineseQuery = "数据库";
constexpr std::string_view kEnglishQuery = "network";
constexpr std::string_view kMissingQuery = "zqxjv";
constexpr std::uint64_t kLimit = 50;

// The vocabulary of the texts; the English query is one of its words.
constexpr std::string_view kWords[] = {
    "the", "query", "index", "window", "cache", "build", "linker", "thread", "mutex", "vector", "string",
    "server", "client", "socket", "buffer", "kernel", "module", "script", "python", "rust", "memory",
    "pointer", "stack", "heap", "compile", "deploy", "review", "commit", "branch", "merge", "docker",
    "config", "token", "stream", "parser", "schema", "table", "column", "network", "filter", "update"};

// The store's texts: the Chinese query in about one text in twenty, among the 90 most common
// characters.
CorpusGenerator make_texts() {
    return CorpusGenerator(20250310, kChineseQuery, std::span(kCommonHanzi).first(90), kWords);
}

// The mean time of one call in milliseconds, after one call that warms the page cache and the
// statement paths.
template <class Operation>
double mean_ms(int repetitions, Operation&& operation) {
    operation();
    return mean_duration<std::milli>(repetitions, [&](int) { operation(); });
}

// The bare full-text query the search starts from: the same terms, no column filter, no completion.
std::size_t bare_match(AppState& state, std::string_view query) {
    auto held = require(state.db->lock(), "lock");
    std::string match;
    for (const std::string& term : commands::fts_terms(query)) match += (match.empty() ? "" : " AND ") + term;
    auto statement = require(db::prepare_bound(*held, "SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?1 "
                                                      "ORDER BY rank LIMIT ?2",
                                               std::string_view(match), std::int64_t(kLimit)),
                             "prepare");
    std::size_t rows = 0;
    while (require(statement.step(), "step")) ++rows;
    return rows;
}

struct Row {
    std::string operation;
    std::size_t entries;
    std::size_t results;
    double command_ms;
    double bare_ms;
};

std::shared_ptr<AppState> build_store(const std::filesystem::path& folder, std::size_t count) {
    auto connection = require(db::Connection::open((folder / "korvane.db").string()), "open");
    require(db::init_db(connection), "schema");
    CorpusGenerator texts = make_texts();
    require(db::execute_batch(connection, "BEGIN"), "begin");
    for (std::size_t i = 0; i < count; ++i) {
        require(db::insert_entry(connection, texts.next(i), i % 3 == 0 ? "manual" : "clipboard", false), "insert");
    }
    require(db::execute_batch(connection, "COMMIT"), "commit");
    return std::make_shared<AppState>(folder / "settings.json",
                                      std::make_shared<Guarded<db::Connection>>(std::move(connection)),
                                      default_settings());
}

void measure(std::size_t count, std::vector<Row>& rows) {
    ScratchFolder folder("korvane-search-bench-");
    const auto build_start = Steady::now();
    auto state = build_store(folder.path(), count);
    const std::chrono::duration<double> built = Steady::now() - build_start;
    std::cerr << count << " entries stored in " << std::fixed << std::setprecision(1) << built.count() << " s\n";
    const int repetitions = count >= 100000 ? 10 : 30;

    struct Query {
        const char* label;
        std::string_view text;
    };
    for (const Query& query : {Query{"search, 3-character Chinese query", kChineseQuery},
                               Query{"search, English word", kEnglishQuery},
                               Query{"search, no hit (substring fallback)", kMissingQuery}}) {
        std::size_t results = 0;
        const double command = mean_ms(repetitions, [&] {
            results = require(commands::search(*state, query.text, kLimit), "search").size();
        });
        const double bare = mean_ms(repetitions, [&] { bare_match(*state, query.text); });
        rows.push_back({query.label, count, results, command, bare});
    }
    if (count < 100000) return;

    // The browsing commands have no query of their own; they are set against the English word's bare
    // full-text query.
    const double bare_english = mean_ms(repetitions, [&] { bare_match(*state, kEnglishQuery); });
    std::size_t listed = 0;
    const double page = mean_ms(repetitions, [&] {
        listed = require(commands::list_entries_filtered(*state, {}), "list").entries.size();
    });
    rows.push_back({"list_entries_filtered, no filter (page of 20)", count, listed, page, bare_english});
    commands::EntryFilter filtered;
    filtered.query = std::string(kEnglishQuery);
    const double page_query = mean_ms(repetitions, [&] {
        listed = require(commands::list_entries_filtered(*state, filtered), "list").entries.size();
    });
    rows.push_back({"list_entries_filtered, query \"network\"", count, listed, page_query, bare_english});
    std::size_t groups = 0;
    const double stats = mean_ms(repetitions, [&] {
        groups = require(commands::get_tree_stats(*state), "stats").by_source.size();
    });
    rows.push_back({"get_tree_stats", count, groups, stats, bare_english});
}

}  // namespace

int main() {
    try {
        std::vector<Row> rows;
        measure(10000, rows);
        measure(100000, rows);
        std::cout << "| operation | entries | results | command (ms) | bare FTS5 MATCH (ms) | ratio |\n"
                  << "|---|---:|---:|---:|---:|---:|\n";
        for (const Row& row : rows) {
            std::ostringstream line;
            line << std::fixed << std::setprecision(3) << "| " << row.operation << " | " << row.entries << " | "
                 << row.results << " | " << row.command_ms << " | " << row.bare_ms << " | " << std::setprecision(2)
                 << row.command_ms / row.bare_ms << "x |";
            std::cout << line.str() << '\n';
        }
    } catch (const std::exception& failure) {
        std::cerr << "benchmark failed: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
