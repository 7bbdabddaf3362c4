// Timing of the storage operations that run under the database mutex, for stores of growing size:
// storing a new entry, re-indexing one existing entry, and one full-text query. It shows whether
// their cost grows with the number of entries. Then single texts of 1, 8 and 32 MiB, against what
// SQLite itself takes to store and index the same text. Prints Markdown tables.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/schema.hpp"
#include "commands/entry_commands.hpp"
#include "lib/app_state.hpp"

#include "bench_support.hpp"

namespace {

using namespace korvane;
using namespace korvane::bench;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kChineseTerm = "数据库";
constexpr std::string_view kEnglishTerm = "window";

// The vocabulary of the texts; the English term is one of its words, so it occurs in many texts.
constexpr std::string_view kWords[] = {
    "the", "query", "index", "window", "cache", "build", "linker", "thread", "mutex", "vector",
    "string", "server", "client", "socket", "buffer", "kernel", "module", "script", "python", "rust",
    "memory", "pointer", "stack", "heap", "compile", "deploy", "review", "commit", "branch", "merge",
    "docker", "config", "token", "stream", "parser", "schema", "table", "column", "search", "filter",
    "update", "delete", "insert", "select", "random", "number", "system", "design", "note", "idea"};

// The store's texts: the Chinese term in about one text in twenty, all the common characters.
CorpusGenerator make_texts() { return CorpusGenerator(20250309, kChineseTerm, kCommonHanzi, kWords); }

std::int64_t count_matches(db::Connection& connection, std::string_view term) {
    std::string phrase = "\"";
    phrase += term;
    phrase += '"';
    auto statement = db::prepare_bound(connection, "SELECT count(*) FROM entries_fts WHERE entries_fts MATCH ?1", phrase);
    if (!statement) throw std::runtime_error(statement.error());
    auto has_row = statement->step();
    if (!has_row || !*has_row) throw std::runtime_error("count gave no row");
    return *statement->column_int64(0);
}

// Mean cost of each write, in microseconds.
struct WriteCosts {
    double insert_entry = 0;
    double apply_ai_result = 0;
    double upsert_fts_row = 0;
    double upsert_by_scan = 0;  // the delete by doc_type and doc_id, for comparison; 0 when not measured
};

struct Measurement {
    int entries = 0;
    double build_seconds = 0;
    WriteCosts committed;       // each call commits on its own, as in the program (includes the sync)
    WriteCosts in_transaction;  // the statements alone, inside one transaction that is rolled back
    double match_chinese_ms = 0;
    std::int64_t chinese_rows = 0;
    double match_english_ms = 0;
    std::int64_t english_rows = 0;
};

// The delete that scans the table for doc_type and doc_id, then the same insert: what an upsert costs
// when the row is not found by its row id.
void upsert_by_scan(db::Connection& connection, const std::string& doc_id, std::string_view raw,
                    std::string_view clean) {
    auto remove = db::prepare_bound(connection, "DELETE FROM entries_fts WHERE doc_type = ?1 AND doc_id = ?2",
                                    std::string_view("entry"), doc_id);
    if (!remove) throw std::runtime_error(remove.error());
    require(remove->run(), "scan delete");
    auto insert = db::prepare_bound(connection,
                                    "INSERT INTO entries_fts (doc_type, doc_id, raw_content, clean_content, title, "
                                    "category, tags, summary_text) VALUES (?1, ?2, ?3, ?4, '', '', '', '')",
                                    std::string_view("entry"), doc_id, raw, clean);
    if (!insert) throw std::runtime_error(insert.error());
    require(insert->run(), "scan insert");
}

WriteCosts measure_writes(db::Connection& connection, CorpusGenerator& texts, std::uint64_t first_serial,
                          std::int64_t middle, int repetitions, bool with_scan) {
    WriteCosts costs;
    costs.insert_entry = mean_duration<std::micro>(repetitions, [&](int i) {
        auto id = db::insert_entry(connection, texts.next(first_serial + std::uint64_t(i)), "clipboard", false);
        if (!id || !*id) throw std::runtime_error("insert_entry failed");
    });
    costs.apply_ai_result = mean_duration<std::micro>(repetitions, [&](int i) {
        require(db::apply_ai_result(connection, middle, "clean text " + std::to_string(i), "标题", "代码",
                                    "[\"tag\"]"),
                "apply_ai_result");
    });
    const std::string middle_id = std::to_string(middle);
    const std::string middle_text = texts.next(std::uint64_t(middle));  // a text of the usual size
    costs.upsert_fts_row = mean_duration<std::micro>(repetitions, [&](int i) {
        const std::string clean = "clean text " + std::to_string(i);
        require(db::upsert_fts_row(connection, "entry", middle_id,
                                   {.raw_content = middle_text, .clean_content = clean, .title = "标题"}),
                "upsert_fts_row");
    });
    if (with_scan) {
        costs.upsert_by_scan = mean_duration<std::micro>(std::min(repetitions, 20), [&](int i) {
            upsert_by_scan(connection, middle_id, middle_text, "clean text " + std::to_string(i));
        });
    }
    return costs;
}

Measurement measure(int entries) {
    ScratchFolder folder("korvane-bench-");
    auto opened = db::Connection::open((folder.path() / "korvane.db").string());
    if (!opened) throw std::runtime_error(opened.error());
    db::Connection& connection = *opened;
    require(db::init_db(connection), "init_db");

    CorpusGenerator texts = make_texts();
    Measurement result;
    result.entries = entries;

    // The store is built inside one transaction, to be quick.
    const auto build_start = Clock::now();
    require(db::execute_batch(connection, "BEGIN"), "begin");
    for (int i = 0; i < entries; ++i) {
        auto id = db::insert_entry(connection, texts.next(std::uint64_t(i)), "clipboard", false);
        if (!id || !*id) throw std::runtime_error("building the store failed");
    }
    require(db::execute_batch(connection, "COMMIT"), "commit");
    // A store that grew one entry at a time has its full-text segments merged along the way and its
    // write-ahead log checkpointed; settle the bulk-built store the same way, so that the writes below
    // do not pay off the bulk build's merging and checkpoint.
    require(db::execute_batch(connection, "INSERT INTO entries_fts(entries_fts) VALUES('optimize')"), "optimize");
    require(db::execute_batch(connection, "PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    result.build_seconds = std::chrono::duration<double>(Clock::now() - build_start).count();

    const std::int64_t middle = entries / 2;
    constexpr int kWrites = 200;
    result.committed = measure_writes(connection, texts, std::uint64_t(entries), middle, kWrites, false);
    require(db::execute_batch(connection, "BEGIN"), "begin");
    result.in_transaction =
        measure_writes(connection, texts, std::uint64_t(entries + kWrites), middle, kWrites, true);
    require(db::execute_batch(connection, "ROLLBACK"), "rollback");

    constexpr int kQueries = 50;
    count_matches(connection, kChineseTerm);  // a first query warms the page cache
    count_matches(connection, kEnglishTerm);
    result.match_chinese_ms =
        mean_duration<std::micro>(kQueries, [&](int) { result.chinese_rows = count_matches(connection, kChineseTerm); }) /
        1000.0;
    result.match_english_ms =
        mean_duration<std::micro>(kQueries, [&](int) { result.english_rows = count_matches(connection, kEnglishTerm); }) /
        1000.0;
    return result;
}

void print_tables(const std::vector<Measurement>& results) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1);
    out << "Writes, each committing on its own (µs per call; includes the WAL sync):\n\n"
        << "| entries | insert_entry | apply_ai_result | upsert_fts_row |\n|---:|---:|---:|---:|\n";
    for (const Measurement& m : results) {
        out << "| " << m.entries << " | " << m.committed.insert_entry << " | " << m.committed.apply_ai_result << " | "
            << m.committed.upsert_fts_row << " |\n";
    }
    out << "\nThe same statements inside one transaction (µs per call; no sync), with the upsert that finds the "
           "row by scanning doc_type and doc_id:\n\n"
        << "| entries | insert_entry | apply_ai_result | upsert_fts_row (by row id) | upsert by scan |\n"
        << "|---:|---:|---:|---:|---:|\n";
    for (const Measurement& m : results) {
        out << "| " << m.entries << " | " << m.in_transaction.insert_entry << " | "
            << m.in_transaction.apply_ai_result << " | " << m.in_transaction.upsert_fts_row << " | "
            << m.in_transaction.upsert_by_scan << " |\n";
    }
    out << "\nOne full-text query, SELECT count(*) ... MATCH (ms per query / rows), and the time to build the "
           "store:\n\n"
        << "| entries | MATCH \"" << kChineseTerm << "\" | MATCH \"" << kEnglishTerm << "\" | build and settle store (s) |\n"
        << "|---:|---:|---:|---:|\n";
    out << std::setprecision(2);
    for (const Measurement& m : results) {
        out << "| " << m.entries << " | " << m.match_chinese_ms << " / " << m.chinese_rows << " | "
            << m.match_english_ms << " / " << m.english_rows << " | " << m.build_seconds << " |\n";
    }
    std::cout << out.str();
}

// --- large texts ---

// Seconds of each step for one large text, ours and SQLite's own.
struct LargeText {
    std::size_t mebibytes = 0;
    double bare_insert = 0;       // the row and its full-text row written by plain statements, one commit
    double insert_entry = 0;      // the store's insert, duplicate check and index row included
    double bare_reindex = 0;      // the full-text row deleted and written again by plain statements
    double apply_ai_result = 0;   // a short clean-up result stored on the large entry: its index row again
    double update_title = 0;      // update_entry giving a small entry a title of that size
};

double seconds_of(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Mixed Chinese and English of at least `bytes` bytes, all of it distinct texts of the corpus.
std::string large_text(std::size_t bytes, std::uint64_t first_serial) {
    CorpusGenerator texts = make_texts();
    std::string text;
    text.reserve(bytes + 1024);
    for (std::uint64_t serial = first_serial; text.size() < bytes; ++serial) {
        text += texts.next(serial);
        text += '\n';
    }
    return text;
}

void run_plain(db::Connection& connection, std::string_view sql, std::string_view text = {}) {
    auto statement = text.empty() ? db::Statement::prepare(connection, sql) : db::prepare_bound(connection, sql, text);
    if (!statement) throw std::runtime_error(statement.error());
    require(statement->run(), sql);
}

LargeText measure_large(std::size_t mebibytes) {
    ScratchFolder folder("korvane-bench-large-");
    auto opened = db::Connection::open((folder.path() / "korvane.db").string());
    if (!opened) throw std::runtime_error(opened.error());
    auto shared = std::make_shared<Guarded<db::Connection>>(std::move(*opened));
    AppState state(folder.path() / "settings.json", shared, Settings{});

    LargeText result;
    result.mebibytes = mebibytes;
    const std::size_t bytes = mebibytes << 20;
    const std::string text = large_text(bytes, 1);
    std::int64_t small_id = 0;
    {
        auto held = shared->lock();
        db::Connection& connection = **held;
        require(db::init_db(connection), "init_db");
        // The same tables once more, written with plain statements only.
        require(db::execute_batch(connection,
                                  "CREATE TABLE bare_entries (id INTEGER PRIMARY KEY, raw_content TEXT NOT NULL);"
                                  "CREATE VIRTUAL TABLE bare_fts USING fts5(doc_type, doc_id UNINDEXED, raw_content, "
                                  "clean_content, title, category, tags, summary_text, tokenize = 'trigram');"),
                "bare tables");

        result.bare_insert = seconds_of([&] {
            require(db::execute_batch(connection, "BEGIN IMMEDIATE"), "begin");
            run_plain(connection, "INSERT INTO bare_entries (id, raw_content) VALUES (1, ?1)", text);
            run_plain(connection,
                      "INSERT INTO bare_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, category, "
                      "tags, summary_text) VALUES (1, 'entry', '1', ?1, '', '', '', '', '')",
                      text);
            require(db::execute_batch(connection, "COMMIT"), "commit");
        });
        std::int64_t id = 0;
        result.insert_entry = seconds_of([&] {
            auto inserted = db::insert_entry(connection, text, "clipboard", true);
            if (!inserted || !*inserted) throw std::runtime_error("insert_entry of a large text failed");
            id = **inserted;
        });
        result.bare_reindex = seconds_of([&] {
            require(db::execute_batch(connection, "BEGIN IMMEDIATE"), "begin");
            run_plain(connection, "DELETE FROM bare_fts WHERE rowid = 1");
            run_plain(connection,
                      "INSERT INTO bare_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, category, "
                      "tags, summary_text) VALUES (1, 'entry', '1', ?1, 'clean', 'title', '代码', '[]', '')",
                      text);
            require(db::execute_batch(connection, "COMMIT"), "commit");
        });
        result.apply_ai_result = seconds_of([&] {
            require(db::apply_ai_result(connection, id, "clean", "title", "代码", "[]"), "apply_ai_result");
        });
        auto small = db::insert_entry(connection, "a small entry", "manual", true);
        if (!small || !*small) throw std::runtime_error("insert_entry failed");
        small_id = **small;
    }
    // update_entry takes the lock itself.
    const std::string title = large_text(bytes, 1'000'000);
    result.update_title = seconds_of([&] { require(commands::update_entry(state, small_id, title, "", ""), "update_entry"); });
    return result;
}

void print_large(const std::vector<LargeText>& results) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(2);
    out << "\nOne large text, mixed Chinese and English, each step committing on its own (s); \"bare\" is SQLite "
           "alone doing the same writes with plain statements:\n\n"
        << "| text | bare row + index row | insert_entry | bare index row again | apply_ai_result | "
           "update_entry (title of that size) |\n|---:|---:|---:|---:|---:|---:|\n";
    for (const LargeText& r : results) {
        out << "| " << r.mebibytes << " MiB | " << r.bare_insert << " | " << r.insert_entry << " | " << r.bare_reindex
            << " | " << r.apply_ai_result << " | " << r.update_title << " |\n";
    }
    std::cout << out.str();
}

}  // namespace

// With the argument "large", only the large texts are measured.
int main(int argc, char** argv) {
    try {
        const bool large_only = argc > 1 && std::string_view(argv[1]) == "large";
        std::vector<Measurement> results;
        for (const int entries : {1'000, 10'000, 100'000}) {
            if (large_only) break;
            std::cerr << "measuring " << entries << " entries...\n";
            results.push_back(measure(entries));
        }
        if (!results.empty()) print_tables(results);
        std::vector<LargeText> large;
        for (const std::size_t mebibytes : {1, 8, 32}) {
            std::cerr << "measuring a text of " << mebibytes << " MiB...\n";
            large.push_back(measure_large(mebibytes));
        }
        print_large(large);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "storage_bench: " << error.what() << '\n';
        return 1;
    }
}
