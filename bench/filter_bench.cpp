// Timing of the browsing filter by a query over 10,000, 100,000 and 1,000,000 entries (Chinese and
// English mixed, 100 to 2,000 characters each), for a word held by 5 %, 20 % and 50 % of the entries,
// alone and with a category. Beside the command stand both ways of answering it, each as its bare
// statements (the count, then the page): the substring scan of every candidate, and the narrowing to
// the rows the full-text index names. Medians of the processor time, in milliseconds. Prints a Markdown
// table.
//
// `filter_bench [entries...]` measures the given store sizes only. The stores are kept under
// build/bench-data between runs (the million-entry one takes about half an hour to build); delete
// them to build them afresh.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/entry_commands.hpp"
#include "db/browse_store.hpp"
#include "db/connection.hpp"
#include "db/row_reading.hpp"
#include "db/schema.hpp"
#include "db/text_helpers.hpp"
#include "util/local_time.hpp"

#include "bench_support.hpp"

namespace {

using namespace korvane;
using namespace korvane::bench;
using Steady = std::chrono::steady_clock;

constexpr std::size_t kMinChars = 100;
constexpr std::size_t kMaxChars = 2000;

// The words the filter looks for, each put into its share of the entries at a random place, apart
// from the others. None shares a three-character piece with kEnglishWords.
struct MarkedWord {
    std::string_view word;
    int percent;
};
constexpr MarkedWord kMarkedWords[] = {{"timeout", 5}, {"error", 20}, {"warning", 50}};

constexpr std::string_view kCategories[] = {"灵感", "代码", "文章", "链接", "待办", "其他"};
constexpr std::string_view kFilteredCategory = "代码";

// One text of the store: the generator's mixed text with each marked word added where its share says.
class MarkedTexts {
public:
    MarkedTexts()
        : texts_(20250310, "", std::span(kCommonHanzi).first(90), kEnglishWords, kMinChars, kMaxChars), random_(42) {}

    std::string next(std::uint64_t serial) {
        std::string text = texts_.next(serial);
        for (const MarkedWord& marked : kMarkedWords) {
            if (int(random_() % 100) >= marked.percent) continue;
            // After a space, so that the word stands between two words (the serial ends in one).
            const std::size_t space = text.find(' ', random_() % text.size());
            const std::size_t at = space == std::string::npos ? text.find(' ') + 1 : space + 1;
            text.insert(at, std::string(marked.word) + " ");
        }
        return text;
    }

private:
    CorpusGenerator texts_;
    std::mt19937_64 random_;
};

// Written the way the program leaves its rows: nine entries in ten cleaned (the clean text as the
// raw one), six in seven of those with a category; each entry's full-text row holds what the program
// indexes for it. Bulk statements in large transactions instead of the program's one-by-one insert:
// the same rows in a fraction of the time.
void build_store(const std::filesystem::path& database, std::size_t count) {
    const std::filesystem::path partial = database.string() + ".partial";
    std::filesystem::remove(partial);
    auto connection = require(db::Connection::open(partial.string()), "open");
    require(db::init_db(connection), "schema");
    require(db::execute_batch(connection, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000"),
            "pragma");
    MarkedTexts texts;
    const auto start = std::chrono::sys_days(std::chrono::year(2024) / 1 / 1);
    constexpr std::size_t kBatch = 50000;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kBatch == 0) require(db::execute_batch(connection, "BEGIN"), "begin");
        const std::int64_t id = std::int64_t(i) + 1;
        const std::string text = texts.next(i);
        const std::string created = format_timestamp(LocalDateTime(start) + std::chrono::minutes(i));
        const bool cleaned = i % 10 != 0;
        const std::string_view category = cleaned && i % 7 != 6 ? kCategories[i % 6] : "";
        const std::string_view clean = cleaned ? std::string_view(text) : "";
        const std::string_view tags = cleaned ? "[]" : "";
        require(db::run_bound(connection,
                              "INSERT INTO entries (id, raw_content, content_hash, clean_content, category, tags, "
                              "source, processed, created_at, processed_at) VALUES (?1, ?2, ?3, NULLIF(?4, ''), "
                              "NULLIF(?5, ''), NULLIF(?6, ''), ?7, ?8, ?9, NULLIF(?10, ''))",
                              id, std::string_view(text), std::string_view(db::content_hash(text)), clean, category,
                              tags, std::string_view(i % 3 == 0 ? "manual" : "clipboard"), std::int64_t(cleaned),
                              std::string_view(created), std::string_view(cleaned ? created : "")),
                "insert");
        require(db::run_bound(connection,
                              "INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, "
                              "category, tags, summary_text) VALUES (?1, 'entry', ?2, ?3, ?4, '', ?5, ?6, '')",
                              id, std::string_view(std::to_string(id)), std::string_view(text), clean, category, tags),
                "index");
        if (i % kBatch == kBatch - 1 || i + 1 == count) require(db::execute_batch(connection, "COMMIT"), "commit");
        if (i % 100000 == 99999) std::cerr << "  " << i + 1 << " entries\n";
    }
    require(db::execute_batch(connection, "PRAGMA journal_mode=WAL"), "journal");
    std::filesystem::rename(partial, database);
}

std::filesystem::path prepare_store(std::size_t count) {
    const std::filesystem::path folder = std::filesystem::path(KORVANE_BENCH_DATA_DIR);
    std::filesystem::create_directories(folder);
    const std::filesystem::path database = folder / ("filter-" + std::to_string(count) + ".db");
    if (!std::filesystem::exists(database)) {
        const auto start = Steady::now();
        build_store(database, count);
        const std::chrono::duration<double> built = Steady::now() - start;
        std::cerr << count << " entries stored in " << std::fixed << std::setprecision(1) << built.count() << " s\n";
    }
    return database;
}


// A filter's condition as the listing writes it: the other filters, then (when narrowed) the rows the
// index names, then the substring test.
struct Condition {
    std::string sql = " FROM entries WHERE 1 = 1";
    std::vector<std::string> texts;
};

// The word as one full-text phrase, as the listing narrows by it.
std::string phrase_of(std::string_view word) {
    std::string phrase(1, '"');
    phrase += word;
    phrase += '"';
    return phrase;
}

Condition condition_of(std::string_view word, std::optional<std::string_view> category, bool narrowed) {
    Condition condition;
    if (category) {
        condition.sql += " AND category = ?";
        condition.texts.emplace_back(*category);
    }
    if (narrowed) {
        condition.sql += " AND id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?)";
        condition.texts.push_back(phrase_of(word));
    }
    condition.sql += " AND contains_text(?, raw_content, clean_content, title, tags)";
    condition.texts.emplace_back(word);
    return condition;
}

std::int64_t run_condition(db::Connection& connection, const std::string& sql, const Condition& condition) {
    auto statement = require(db::Statement::prepare(connection, sql), "prepare");
    int index = 1;
    for (const std::string& text : condition.texts) require(statement.bind(index++, std::string_view(text)), "bind");
    std::int64_t first = 0;
    for (bool row = require(statement.step(), "step"); row; row = require(statement.step(), "step")) {
        if (first == 0) first = require(statement.column_int64(0), "column");
    }
    return first;
}

template <class... Texts>
std::int64_t single(db::Connection& connection, std::string_view sql, const Texts&... texts) {
    auto statement = require(db::prepare_bound(connection, sql, std::string_view(texts)...), "prepare");
    return require(db::single_number(statement), "count");
}

// One way of answering the filter with bare statements: its count, then its page of 20 newest first,
// each over every candidate or over the rows the index names.
std::int64_t answer(db::Connection& connection, std::string_view word, std::optional<std::string_view> category,
                    bool count_narrowed, bool page_narrowed) {
    const Condition counted = condition_of(word, category, count_narrowed);
    const std::int64_t total = run_condition(connection, "SELECT COUNT(*)" + counted.sql, counted);
    const Condition paged = condition_of(word, category, page_narrowed);
    run_condition(connection,
                  "SELECT id, raw_content, clean_content, title, category, tags, source, processed, created_at, "
                  "processed_at" +
                      paged.sql + " ORDER BY created_at DESC, id DESC LIMIT 20",
                  paged);
    return total;
}

struct Row {
    std::size_t entries = 0;
    std::string word;
    int percent = 0;
    std::string category;
    std::int64_t named = 0;       // rows the full-text index names for the word
    std::int64_t candidates = 0;  // rows the other filters leave
    std::int64_t both = 0;        // rows in both
    std::int64_t total = 0;
    double scan_ms = 0;
    double narrowed_ms = 0;       // the count narrowed, the page walked
    double all_narrowed_ms = 0;   // the page narrowed too
    double command_ms = 0;
};

// The processor time this thread has spent: on a machine shared with other work, a wall clock would
// count the time others had the processor too. Waits for the disk are not counted either (the million
// entries do not stay whole in the page cache); bench/README.md sets whole processes' wall times beside
// these.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The three timed the one after the other in each round, so that a drift of the machine's speed
// weighs on all alike; the first round warms the caches and is not counted.
void measure(std::size_t count, bool command_only, std::vector<Row>& rows) {
    const std::filesystem::path database = prepare_store(count);
    auto connection = require(db::Connection::open(database.string()), "open");
    require(db::init_db(connection), "schema");
    const int runs = count >= 1000000 ? 5 : count >= 100000 ? 9 : 15;
    for (const MarkedWord& marked : kMarkedWords) {
        for (const std::optional<std::string_view> category :
             {std::optional<std::string_view>(), std::optional(kFilteredCategory)}) {
            Row row{count, std::string(marked.word), marked.percent, std::string(category.value_or(""))};
            const std::string phrase = phrase_of(row.word);
            row.named = single(connection, "SELECT COUNT(*) FROM entries_fts WHERE entries_fts MATCH ?1", phrase);
            row.candidates = category
                                 ? single(connection, "SELECT COUNT(*) FROM entries WHERE category = ?1", *category)
                                 : single(connection, "SELECT COUNT(*) FROM entries");
            const std::string in_index = " id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?1)";
            row.both = category
                           ? single(connection, "SELECT COUNT(*) FROM entries WHERE" + in_index + " AND category = ?2",
                                    phrase, *category)
                           : single(connection, "SELECT COUNT(*) FROM entries WHERE" + in_index, phrase);
            db::EntryFilter filter;
            filter.query = row.word;
            if (category) filter.category = std::string(*category);
            std::vector<double> scans, narrowings, all_narrowings, commands;
            const auto timed = [](auto&& operation) {
                const double start = thread_cpu_ms();
                operation();
                return thread_cpu_ms() - start;
            };
            for (int round = 0; round <= runs; ++round) {
                double scan = 0, narrowed = 0, all_narrowed = 0;
                if (!command_only) {
                    scan = timed([&] { row.total = answer(connection, row.word, category, false, false); });
                    narrowed = timed([&] { answer(connection, row.word, category, true, false); });
                    all_narrowed = timed([&] { answer(connection, row.word, category, true, true); });
                }
                const double command = timed([&] {
                    auto page = require(commands::list_entries_filtered(connection, filter), "list");
                    row.total = std::int64_t(page.total);
                });
                if (round == 0) continue;
                scans.push_back(scan);
                narrowings.push_back(narrowed);
                all_narrowings.push_back(all_narrowed);
                commands.push_back(command);
            }
            row.scan_ms = median(scans);
            row.narrowed_ms = median(narrowings);
            row.all_narrowed_ms = median(all_narrowings);
            row.command_ms = median(commands);
            rows.push_back(row);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // --command: the command alone, for setting one build of it beside another.
        bool command_only = false;
        std::vector<std::size_t> sizes;
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]) == "--command") {
                command_only = true;
            } else {
                sizes.push_back(std::size_t(std::stoull(argv[i])));
            }
        }
        if (sizes.empty()) sizes = {10000, 100000, 1000000};
        std::vector<Row> rows;
        for (const std::size_t size : sizes) measure(size, command_only, rows);
        std::cout << "| entries | query (share) | category | index names | candidates | in both | results |"
                     " scan (ms) | count narrowed (ms) | both narrowed (ms) | command (ms) |\n"
                  << "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
        for (const Row& row : rows) {
            std::cout << "| " << row.entries << " | " << row.word << " (" << row.percent << " %) | "
                      << (row.category.empty() ? "-" : row.category) << " | " << row.named << " | " << row.candidates
                      << " | " << row.both << " | " << row.total << " | "
                      << (command_only ? "" : fixed(row.scan_ms, 2)) << " | "
                      << (command_only ? "" : fixed(row.narrowed_ms, 2)) << " | "
                      << (command_only ? "" : fixed(row.all_narrowed_ms, 2)) << " | " << fixed(row.command_ms, 2) << " |\n";
        }
    } catch (const std::exception& failure) {
        std::cerr << "benchmark failed: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
