// Timing of the search command, the browsing commands and the clean-up loop's pending listing over
// 10,000, 100,000 and 1,000,000 entries (Chinese and English mixed, 100 to 2,000 characters each),
// each beside its floor measured in the same run: the bare statement the command is built on, or
// `rg -F` over the same texts in a flat file for the short queries that no index serves. Medians of
// several runs, in milliseconds. Prints a Markdown table. Run it from a Release build (scripts/bench.sh).
//
// The stores are kept under build/bench-data between runs (the million-entry one takes a while to
// build); delete the folder to build them afresh.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/entry_commands.hpp"
#include "commands/search_command.hpp"
#include "db/browse_store.hpp"
#include "db/connection.hpp"
#include "db/entry_store.hpp"
#include "db/schema.hpp"
#include "db/search_store.hpp"
#include "lib/app_state.hpp"
#include "settings/settings.hpp"

#include "bench_support.hpp"

namespace {

using namespace korvane;
using namespace korvane::bench;
using Steady = std::chrono::steady_clock;

constexpr std::string_view kCommonChinese = "数据库";  // in about one text in twenty
constexpr std::string_view kRareChinese = "琥珀蜂";    // in one text in twenty thousand
constexpr std::string_view kEnglishWord = "network";
constexpr std::uint64_t kLimit = 50;
constexpr std::size_t kMinChars = 100;
constexpr std::size_t kMaxChars = 2000;

constexpr std::string_view kCategories[] = {"灵感", "代码", "文章", "链接", "待办", "其他"};

// Each call is one minute after the last, from 2024-01-01: a million entries span about two years.
class MinuteClock final : public Clock {
public:
    ZonedTime zoned_now() const override {
        return {LocalDateTime(std::chrono::sys_days(std::chrono::year(2024) / 1 / 1)) + std::chrono::minutes(minutes_++)};
    }

private:
    mutable std::int64_t minutes_ = 0;
};

struct Store {
    std::filesystem::path database;
    std::filesystem::path flat_texts;  // one text a line, for ripgrep
    std::string last_day;              // the date of the newest entries
};

void build_store(const Store& store, std::size_t count) {
    const std::filesystem::path partial = store.database.string() + ".partial";
    std::filesystem::remove(partial);
    MinuteClock clock;
    auto connection = require(db::Connection::open(partial.string(), clock), "open");
    require(db::init_db(connection), "schema");
    // A throw-away build: no journal, no syncs, and a page cache that holds the full-text index's
    // working set.
    require(db::execute_batch(connection, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1500000"),
            "pragma");
    CorpusGenerator texts(20250310, kCommonChinese, std::span(kCommonHanzi).first(90), kEnglishWords, kMinChars, kMaxChars);
    std::ofstream flat(store.flat_texts, std::ios::binary | std::ios::trunc);
    constexpr std::size_t kBatch = 100000;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kBatch == 0) require(db::execute_batch(connection, "BEGIN"), "begin");
        std::string text = texts.next(i);
        if (i % 20000 == 7) text += std::string(kRareChinese) + "。";
        flat << text << '\n';
        require(db::insert_entry(connection, text, i % 3 == 0 ? "manual" : "clipboard", false), "insert");
        if (i % kBatch == kBatch - 1 || i + 1 == count) require(db::execute_batch(connection, "COMMIT"), "commit");
        if (i % 100000 == 99999) std::cerr << "  " << i + 1 << " entries\n";
    }
    // Nine entries in ten are cleaned; six in seven of those have a category. (Their index rows keep
    // the raw text only, which the timings do not depend on.)
    require(db::execute_batch(connection,
                              "UPDATE entries SET processed = 1, processed_at = created_at, clean_content = raw_content,"
                              " category = CASE WHEN (id - 1) % 7 = 6 THEN NULL ELSE CASE (id - 1) % 6"
                              " WHEN 0 THEN '灵感' WHEN 1 THEN '代码' WHEN 2 THEN '文章' WHEN 3 THEN '链接'"
                              " WHEN 4 THEN '待办' ELSE '其他' END END, tags = '[]' WHERE (id - 1) % 10 != 0"),
            "clean");
    require(db::execute_batch(connection, "PRAGMA journal_mode=WAL"), "journal");
    flat.close();
    std::filesystem::rename(partial, store.database);
}

Store prepare_store(std::size_t count) {
    const std::filesystem::path folder = std::filesystem::path(KORVANE_BENCH_DATA_DIR);
    std::filesystem::create_directories(folder);
    Store store{folder / ("search-" + std::to_string(count) + ".db"),
                folder / ("search-" + std::to_string(count) + ".txt"), ""};
    if (!std::filesystem::exists(store.database) || !std::filesystem::exists(store.flat_texts)) {
        const auto start = Steady::now();
        build_store(store, count);
        const std::chrono::duration<double> built = Steady::now() - start;
        std::cerr << count << " entries stored in " << std::fixed << std::setprecision(1) << built.count() << " s\n";
    }
    return store;
}

template <class Operation>
double median_ms(int runs, Operation&& operation) {
    // The first call warms the page cache and the statement paths; calls of over a second are
    // repeated three times only.
    const auto warm_start = Steady::now();
    operation();
    if (Steady::now() - warm_start > std::chrono::seconds(1)) runs = std::min(runs, 3);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Steady::now();
        operation();
        times.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t count_rows(db::Statement& statement) {
    std::size_t rows = 0;
    while (require(statement.step(), "step")) ++rows;
    return rows;
}

// The bare full-text statement a search starts from: the same merged terms, ranked, no row reading.
std::size_t bare_match(db::Connection& connection, std::string_view query) {
    const auto terms = db::fts_terms(query);
    auto statement = require(db::prepare_bound(connection,
                                               "SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?1 "
                                               "ORDER BY rank LIMIT ?2",
                                               std::string_view(db::fts_match_text(terms)), std::int64_t(kLimit)),
                             "prepare");
    return count_rows(statement);
}

template <class... Values>
std::size_t bare_statement(db::Connection& connection, std::string_view sql, const Values&... values) {
    auto statement = require(db::prepare_bound(connection, sql, values...), "prepare");
    return count_rows(statement);
}

// ripgrep counting the lines that hold `needle`, ASCII case folded like the search when asked.
void ripgrep(const Store& store, std::string_view needle, bool fold_case) {
    const std::string command = std::string("rg -F -c ") + (fold_case ? "-i " : "") + "-- '" + std::string(needle) +
                                "' '" + store.flat_texts.string() + "' > /dev/null";
    const int status = std::system(command.c_str());
    if (status == -1) throw std::runtime_error("cannot run rg");
}

// About 900 words pasted from stored texts: the words of several entries, cut at 9,500 bytes.
std::string pasted_text(const Store& store) {
    std::ifstream flat(store.flat_texts, std::ios::binary);
    std::string paste;
    std::string line;
    for (int i = 0; std::getline(flat, line) && paste.size() < 9500; ++i) {
        if (i >= 100) paste += line + "\n";
    }
    paste.resize(std::min<std::size_t>(paste.size(), 9500));
    paste.resize(paste.rfind(' '));
    return paste;
}

// 2,048 spellings of 20 words of seven letters that differ in case only (16.8 KB), as pasted from a
// word list; the first three are common in the stored texts.
std::string case_variants() {
    constexpr std::string_view words[] = {"network", "pointer", "compile", "journal", "billing", "machine", "library",
                                          "channel", "package", "version", "storage", "capture", "cluster", "display",
                                          "monitor", "process", "message", "routine", "kitchen", "weather"};
    std::string query;
    for (int i = 0; i < 2048; ++i) {
        std::string word(words[i % 20]);
        const int mask = i / 20 + 1;
        for (int bit = 0; bit < 7; ++bit) {
            if ((mask >> bit & 1) != 0) word[bit] = char(word[bit] - 'a' + 'A');
        }
        query += word + ' ';
    }
    return query;
}

// A log of 31 KB pasted into the filter: stored texts as lines, each after a time and a level.
std::string pasted_log(const Store& store) {
    std::ifstream flat(store.flat_texts, std::ios::binary);
    std::string log;
    std::string line;
    for (int i = 0; std::getline(flat, line) && log.size() < 31'000; ++i) {
        if (i >= 200) log += "2024-01-01 09:" + std::to_string(10 + i % 50) + ":00 INFO " + line + "\n";
    }
    log.resize(std::min<std::size_t>(log.size(), 31'000));
    log.resize(log.rfind(' '));
    return log;
}

struct Row {
    std::string call;
    std::size_t entries = 0;
    std::string results;
    double command_ms = 0;
    std::string floor_name;
    std::optional<double> floor_ms;
};

void measure(std::size_t count, std::vector<Row>& rows) {
    const Store store = prepare_store(count);
    auto connection_opened = db::Connection::open(store.database.string());
    auto connection = require(std::move(connection_opened), "open");
    require(db::init_db(connection), "schema");
    auto state = std::make_shared<AppState>(std::filesystem::path("/nonexistent/settings.json"),
                                            std::make_shared<Guarded<db::Connection>>(std::move(connection)),
                                            default_settings());
    auto held = require(state->db->lock(), "lock");
    db::Connection& db = *held;
    const std::string last_day = require(
        [&]() -> Result<std::string> {
            auto statement = db::Statement::prepare(db, "SELECT substr(max(created_at), 1, 10) FROM entries");
            if (!statement) return fail(statement.error());
            if (auto row = statement->step(); !row || !*row) return fail("no entries");
            return statement->column_text(0);
        }(),
        "last day");
    const int runs = count >= 1000000 ? 5 : count >= 100000 ? 9 : 15;

    // A search past its budget is a figure too: the row names the error in place of the results.
    const auto search_row = [&](std::string call, std::string_view query, std::string floor_name, auto floor) {
        std::string results;
        const double command = median_ms(runs, [&] {
            auto hits = commands::search(db, query, kLimit);
            results = hits ? std::to_string(hits->size()) : hits.error();
        });
        rows.push_back({std::move(call), count, results, command, std::move(floor_name), median_ms(runs, floor)});
    };
    const auto fts_floor = [&](std::string_view query) { return [&db, query] { bare_match(db, query); }; };
    const auto rg_floor = [&](std::string_view query, bool fold) { return [&store, query, fold] { ripgrep(store, query, fold); }; };

    search_row("search, rare 3-char Chinese word", kRareChinese, "MATCH", fts_floor(kRareChinese));
    search_row("search, common English word", kEnglishWord, "MATCH ORDER BY rank", fts_floor(kEnglishWord));
    search_row("search, common Chinese word", kCommonChinese, "MATCH ORDER BY rank", fts_floor(kCommonChinese));
    search_row("search, 6 characters, no hit", "zqxjvk", "MATCH", fts_floor("zqxjvk"));
    search_row("search, 2 Chinese characters, no hit", "龘靐", "rg -F", rg_floor("龘靐", false));
    search_row("search, 2 ASCII characters, no hit", "qz", "rg -F -i", rg_floor("qz", true));
    search_row("search, 1 character, no hit", "龘", "rg -F", rg_floor("龘", false));
    search_row("search, 1 character, many hits", "的", "rg -F", rg_floor("的", false));
    const std::string paste = pasted_text(store);
    search_row("search, 900-word paste (" + std::to_string(paste.size()) + " bytes)", paste, "MATCH of its terms",
               fts_floor(paste));

    std::size_t listed = 0;
    db::EntryFilter by_category;
    by_category.category = std::string(kCategories[1]);
    const double category_page = median_ms(runs, [&] {
        listed = require(commands::list_entries_filtered(db, by_category), "list").entries.size();
    });
    const double category_floor = median_ms(runs, [&] {
        bare_statement(db, "SELECT id FROM entries WHERE category = ?1 ORDER BY created_at DESC LIMIT 20",
                       kCategories[1]);
    });
    rows.push_back({"list_entries_filtered by category, page of 20", count, std::to_string(listed), category_page,
                    "its page statement alone", category_floor});

    // Filters by a query, beside the plain substring scan (count and page) that the full-text
    // narrowing stands in for.
    const auto filter_row = [&](std::string call, const std::string& query) {
        db::EntryFilter filter;
        filter.query = query;
        std::string results;
        const double page = median_ms(runs, [&] {
            auto found = commands::list_entries_filtered(db, filter);
            results = found ? std::to_string(found->entries.size()) + " of " + std::to_string(found->total)
                            : found.error();
        });
        const double scan = median_ms(runs, [&] {
            const std::string condition = " FROM entries WHERE contains_text(?1, raw_content, clean_content, title, tags)";
            bare_statement(db, "SELECT COUNT(*)" + condition, std::string_view(query));
            bare_statement(db, "SELECT id" + condition + " ORDER BY created_at DESC, id DESC LIMIT 20",
                           std::string_view(query));
        });
        rows.push_back({std::move(call), count, results, page, "substring scan, count and page", scan});
    };
    filter_row("list_entries_filtered, query \"network\"", std::string(kEnglishWord));
    filter_row("list_entries_filtered, query \"qz\"", "qz");
    const std::string variants = case_variants();
    filter_row("list_entries_filtered, 2,048 case variants of 20 words (" + std::to_string(variants.size()) + " bytes)",
               variants);
    const std::string log = pasted_log(store);
    filter_row("list_entries_filtered, pasted log (" + std::to_string(log.size()) + " bytes)", log);

    std::size_t groups = 0;
    const double stats = median_ms(runs, [&] { groups = require(commands::get_tree_stats(db), "stats").by_category.size(); });
    rows.push_back({"get_tree_stats", count, std::to_string(groups), stats, "", std::nullopt});

    std::int64_t today = 0;
    const double count_day = median_ms(runs, [&] { today = require(db::count_entries_of_day(db, last_day), "count"); });
    std::string next_day = last_day;
    ++next_day.back();
    const double count_floor = median_ms(runs, [&] {
        bare_statement(db, "SELECT COUNT(*) FROM entries WHERE created_at >= ?1 AND created_at < ?2",
                       std::string_view(last_day), std::string_view(next_day));
    });
    rows.push_back({"count_today_entries (the newest day)", count, std::to_string(today), count_day,
                    "range on the index", count_floor});

    std::size_t pending = 0;
    const double pending_ms = median_ms(runs, [&] { pending = require(db::list_pending_entries(db, 20), "pending").size(); });
    const double pending_floor = median_ms(runs, [&] {
        bare_statement(db, "SELECT id FROM entries WHERE processed = 0 ORDER BY created_at LIMIT 20");
    });
    rows.push_back({"list_pending_entries(20)", count, std::to_string(pending), pending_ms, "index order, ids only",
                    pending_floor});
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::size_t> sizes = {10000, 100000, 1000000};
        if (argc > 1) sizes = {std::size_t(std::stoull(argv[1]))};
        std::vector<Row> rows;
        for (const std::size_t size : sizes) measure(size, rows);
        std::cout << "| call | entries | results | command (ms) | floor | floor (ms) | ratio |\n"
                  << "|---|---:|---:|---:|---|---:|---:|\n";
        for (const Row& row : rows) {
            std::cout << "| " << row.call << " | " << row.entries << " | " << row.results << " | "
                      << fixed(row.command_ms, 2) << " | " << (row.floor_ms ? row.floor_name : "") << " | "
                      << (row.floor_ms ? fixed(*row.floor_ms, 2) : "") << " | "
                      << (row.floor_ms ? fixed(row.command_ms / *row.floor_ms, 2) + "x" : "") << " |\n";
        }
    } catch (const std::exception& failure) {
        std::cerr << "benchmark failed: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
