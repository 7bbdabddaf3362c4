// The browsing view's filtered page: which entries pass and in what order must be those of a plain
// substring scan of every entry, whatever the query (case, length, U+0000, many words) and whatever
// plan SQLite picks; the full-text narrowing behind it stays within the work of that scan.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "db/browse_store.hpp"
#include "db/entry_store.hpp"
#include "db_test_support.hpp"
#include "util/utf8.hpp"

namespace korvane::db::testing {
namespace {

struct Listed {
    std::vector<std::int64_t> ids;
    std::uint64_t total = 0;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    out << "total " << listed.total << " [";
    for (const std::int64_t id : listed.ids) out << ' ' << id;
    return out << " ]";
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The page as the plain scan gives it: every entry read, the query looked for (ASCII letters in either
// case, every other byte as itself) in the raw and clean text, the title and the tags, each read up to
// its first U+0000 as LIKE reads it; newest first and, within one second, the highest id first.
Listed reference_page(Connection& connection, const EntryFilter& filter) {
    struct Row {
        std::int64_t id;
        std::string created_at;
    };
    const std::string needle = filter.query ? lower_ascii(trim_unicode(*filter.query)) : "";
    std::vector<Row> passing;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection.handle(),
                       "SELECT id, created_at, category, source, raw_content, clean_content, title, tags FROM entries",
                       -1, &statement, nullptr);
    const auto column = [&](int i) -> std::optional<std::string> {
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                           std::size_t(sqlite3_column_bytes(statement, i)));
    };
    const auto read = [](const std::string& text) { return lower_ascii(text.substr(0, text.find('\0'))); };
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (filter.category && column(2) != filter.category) continue;
        if (filter.source && column(3) != filter.source) continue;
        bool holds = needle.empty();
        for (int i = 4; i < 8 && !holds; ++i) {
            const auto text = column(i);
            holds = text && read(*text).find(needle) != std::string::npos;
        }
        if (holds) passing.push_back({sqlite3_column_int64(statement, 0), *column(1)});
    }
    sqlite3_finalize(statement);
    std::sort(passing.begin(), passing.end(), [](const Row& a, const Row& b) {
        return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
    });
    Listed listed;
    listed.total = passing.size();
    const std::uint64_t offset = std::min<std::uint64_t>(filter.offset.value_or(0), passing.size());
    const std::uint64_t end = std::min<std::uint64_t>(offset + filter.limit.value_or(kDefaultPageLimit), passing.size());
    for (std::uint64_t i = offset; i < end; ++i) listed.ids.push_back(passing[i].id);
    return listed;
}

// The statements a call runs on the connection: their text with the bound values written in, and the
// virtual machine steps each took (work inside the full-text module not included).
class StatementLog {
public:
    struct Run {
        std::string sql;
        std::string expanded;
        std::int64_t steps = 0;
    };

    explicit StatementLog(Connection& connection) : handle_(connection.handle()) {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_PROFILE, &StatementLog::on_trace, this);
    }
    ~StatementLog() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // The statements of the call itself, not the full-text module's reads of its own tables.
    std::vector<Run> own_statements() const {
        std::vector<Run> found;
        for (const Run& run : runs_) {
            if (run.sql.find("'main'.") == std::string::npos) found.push_back(run);
        }
        return found;
    }

private:
    static int on_trace(unsigned type, void* self, void* statement_pointer, void*) {
        if (type != SQLITE_TRACE_PROFILE) return 0;
        auto* statement = static_cast<sqlite3_stmt*>(statement_pointer);
        char* expanded = sqlite3_expanded_sql(statement);
        static_cast<StatementLog*>(self)->runs_.push_back(
            {sqlite3_sql(statement), expanded != nullptr ? expanded : "",
             sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0)});
        sqlite3_free(expanded);
        return 0;
    }

    sqlite3* handle_;
    std::vector<Run> runs_;
};

// The full-text strings of every MATCH text in a statement as run: each quoted string, unquoted.
std::vector<std::string> match_strings(const std::string& expanded) {
    std::vector<std::string> strings;
    for (std::size_t at = expanded.find("MATCH '"); at != std::string::npos; at = expanded.find("MATCH '", at)) {
        // The SQL text literal, its doubled single quotes undone.
        std::string literal;
        std::size_t pos = at + 7;
        for (; pos < expanded.size(); ++pos) {
            if (expanded[pos] == '\'') {
                if (pos + 1 < expanded.size() && expanded[pos + 1] == '\'') {
                    literal += '\'';
                    ++pos;
                    continue;
                }
                break;
            }
            literal += expanded[pos];
        }
        at = pos;
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (literal[i] != '"') continue;
            std::string text;
            for (++i; i < literal.size(); ++i) {
                if (literal[i] == '"' && (i + 1 >= literal.size() || literal[i + 1] != '"')) break;
                if (literal[i] == '"') ++i;
                text += literal[i];
            }
            strings.push_back(std::move(text));
        }
    }
    return strings;
}

// Twenty words of seven letters in 2,048 spellings that differ in case only, as pasted from a list.
std::string case_variants_query() {
    const char* words[] = {"network", "journal", "pointer", "compile", "billing", "machine", "library",
                           "channel", "package", "version", "storage", "capture", "cluster", "display",
                           "monitor", "process", "message", "routine", "kitchen", "weather"};
    std::string query;
    for (int i = 0; i < 2048; ++i) {
        std::string word = words[i % 20];
        const int mask = i / 20 + 1;
        for (int bit = 0; bit < 7; ++bit) {
            if ((mask >> bit & 1) != 0) word[bit] = char(std::toupper(static_cast<unsigned char>(word[bit])));
        }
        query += word + ' ';
    }
    return query;
}

class BrowseFilterTest : public StoreTest {
protected:
    std::int64_t add(std::string_view text, std::string_view source = "manual") {
        auto id = insert_entry(db(), text, source, false);
        EXPECT_TRUE(id.ok() && *id) << text;
        return id.ok() && *id ? **id : 0;
    }
    // A clean-up result: clean text, title, category and tags.
    void clean(std::int64_t id, std::string_view clean_text, std::string_view title, std::string_view category,
               std::string_view tags) {
        ASSERT_TRUE(apply_ai_result(db(), id, clean_text, title, category, tags).ok());
    }

    Listed listed(const EntryFilter& filter) {
        auto page = list_entries_filtered(db(), filter);
        EXPECT_TRUE(page.ok()) << page.error();
        Listed out;
        if (!page) return out;
        out.total = page->total;
        for (const Entry& entry : page->entries) out.ids.push_back(entry.id);
        return out;
    }

    // Entries written in a few seconds, several in the same second, with every column a query can
    // meet, some cleaned up with a category.
    void store_entries() {
        int second = 0;
        const auto tick = [&] { clock.set(at(2025, 3, 9, 10, 0, second++)); };
        tick();
        const auto pie = add("Apple pie recipe");
        add("APPLE PIE for the party", "clipboard");
        const auto tart = add("an apple tart");
        add("pie, then apple");
        tick();
        add("数据库 network 设计");
        add("50% off the network gear");
        add("500 off", "clipboard");
        add("a_b and a\\b paths");
        const auto titled = add("plain body one");
        tick();
        const auto tagged = add("plain body two");
        const auto cleaned = add("messy   body");
        add(std::string("apple\0pie literally", 19));
        add(std::string("kiwi\0", 5), "clipboard");
        tick();
        std::string log;
        for (int line = 0; log.size() < 26'000; ++line) {
            log += "2025-03-09 10:00:" + std::to_string(line % 60) + " INFO Worker[" + std::to_string(line) +
                   "] finished Job in " + std::to_string(line * 7 % 1000) + " ms\n";
        }
        long_text = log;
        const auto logged = add(log, "clipboard");
        for (int i = 0; i < 5; ++i) add("same second apple " + std::to_string(i), i % 2 == 0 ? "manual" : "clipboard");
        tick();
        clean(pie, "Apple pie, the recipe", "Pie", "代码", R"(["baking"])");
        clean(tart, "apple tart", "", "", "[]");
        clean(titled, "plain body one", "Zebra Crossing", "代码", "[]");
        clean(tagged, "plain body two", "", "文章", R"(["Orchard","数据"])");
        clean(cleaned, "tidy body", "", "代码", "[]");
        clean(logged, log, "Server log", "代码", "[]");
    }

    std::string long_text;
};

TEST_F(BrowseFilterTest, PagesAreThoseOfThePlainSubstringScanForEveryFilter) {
    store_entries();
    const std::string long_middle = long_text.substr(1000, 21'000);
    std::string long_changed = long_middle;
    long_changed[15'000] = '#';
    std::string unstored_paste;
    while (unstored_paste.size() < 31'000) unstored_paste += "GET /api/v1/items?page=7 200 OK 12ms\n";

    const std::vector<std::string> queries = {
        "apple", "APPLE", "aPpLe PiE", "pie apple", "pie, then", "ab", "a_b", "a\\b", "50%", "%", "数据库",
        "数据", "tidy", "messy", "zebra", "ORCHARD", "baking", "代码", "  apple\u3000", " ", "", "no such words",
        "same second", "pie", "literally", "kiwi", lower_ascii(long_middle), long_changed, unstored_paste, case_variants_query(),
        std::string("apple\0pie", 9), std::string("kiwi\0", 5), std::string("\0", 1), std::string("pie\0", 4),
    };
    std::vector<EntryFilter> filters;
    for (const std::string& query : queries) {
        EntryFilter filter;
        filter.query = query;
        filters.push_back(filter);
        filter.category = "代码";
        filters.push_back(filter);
        filter.category = "";
        filters.push_back(filter);
        filter.category.reset();
        filter.source = "clipboard";
        filters.push_back(filter);
    }
    filters.emplace_back();
    for (const EntryFilter& base : filters) {
        for (const auto& [limit, offset] : {std::pair<std::uint64_t, std::uint64_t>{20, 0}, {2, 0}, {2, 3}, {3, 1}}) {
            EntryFilter filter = base;
            filter.limit = limit;
            filter.offset = offset;
            const std::string shown = base.query ? base.query->substr(0, 40) : "(none)";
            EXPECT_EQ(listed(filter), reference_page(db(), filter))
                << "query [" << shown << "] (" << (base.query ? base.query->size() : 0) << " bytes) category ["
                << base.category.value_or("-") << "] source [" << base.source.value_or("-") << "] limit " << limit
                << " offset " << offset;
        }
    }
}

TEST_F(BrowseFilterTest, EntriesOfOneSecondComeHighestIdFirstWhateverThePlan) {
    clock.set(at(2025, 3, 9, 9, 0, 0));
    add("older apple code", "clipboard");
    clock.set(at(2025, 3, 9, 10, 0, 0));
    std::vector<std::int64_t> same;
    for (int i = 0; i < 7; ++i) {
        same.push_back(add("apple " + std::to_string(i) + " code", i % 2 == 0 ? "manual" : "clipboard"));
        ASSERT_TRUE(apply_ai_result(db(), same.back(), "apple code", "", "代码", "[]").ok());
    }
    // Each kind of filter takes another path through the table: the time index, the category or
    // source index, the full-text index, a scan for a query too short for it.
    std::vector<EntryFilter> filters(6);
    filters[1].category = "代码";
    filters[2].source = "manual";
    filters[3].query = "apple";
    filters[4].query = "pp";
    filters[5].query = "apple";
    filters[5].category = "代码";
    for (const EntryFilter& base : filters) {
        // Pages of three cut through the second; put together they are the whole listing.
        std::vector<std::int64_t> paged;
        for (std::uint64_t offset = 0; offset < 9; offset += 3) {
            EntryFilter filter = base;
            filter.limit = 3;
            filter.offset = offset;
            const Listed page = listed(filter);
            paged.insert(paged.end(), page.ids.begin(), page.ids.end());
        }
        EntryFilter whole = base;
        whole.limit = 100;
        EXPECT_EQ(paged, reference_page(db(), whole).ids)
            << "category [" << base.category.value_or("-") << "] source [" << base.source.value_or("-")
            << "] query [" << base.query.value_or("-") << "]";
    }
}

TEST_F(BrowseFilterTest, ManyWordsNarrowThroughAFewIndexTermsAndNoMoreStepsThanTheScan) {
    // Entries made of the query's words, so that the full-text index finds them all.
    const char* words[] = {"network", "journal", "pointer", "compile", "billing", "machine", "library",
                           "channel", "package", "version", "storage", "capture", "cluster", "display",
                           "monitor", "process", "message", "routine", "kitchen", "weather"};
    for (int i = 0; i < 300; ++i) {
        std::string text = "entry " + std::to_string(i);
        for (int w = 0; w < 8; ++w) text += std::string(" ") + words[(i * 7 + w * 3) % 20];
        add(text);
    }
    const std::string many = case_variants_query();
    std::string long_paste;
    for (int i = 0; long_paste.size() < 31'000; ++i) {
        long_paste += "worker-" + std::to_string(i) + " /var/log/korvane/service_" + std::to_string(i * 13) + ".log ";
    }
    // The plain scan the listing stands for: the count and the page over every entry with LIKE.
    const auto scan_steps = [&](const std::string& query) {
        const std::string pattern = "%" + query + "%";
        std::int64_t steps = 0;
        for (const char* sql :
             {"SELECT COUNT(*) FROM entries WHERE raw_content LIKE ?1 OR clean_content LIKE ?1 OR title LIKE ?1 "
              "OR tags LIKE ?1",
              "SELECT id FROM entries WHERE raw_content LIKE ?1 OR clean_content LIKE ?1 OR title LIKE ?1 "
              "OR tags LIKE ?1 ORDER BY created_at DESC LIMIT 20"}) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db().handle(), sql, -1, &statement, nullptr);
            sqlite3_bind_text(statement, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
            steps += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
            sqlite3_finalize(statement);
        }
        return steps;
    };
    for (const std::string& query : {many, long_paste, std::string("network"), std::string("NETWORK journal")}) {
        EntryFilter filter;
        filter.query = query;
        std::vector<StatementLog::Run> runs;
        Listed got;
        {
            StatementLog log(db());
            got = listed(filter);
            runs = log.own_statements();
        }
        EXPECT_EQ(got, reference_page(db(), filter)) << query.substr(0, 40);
        ASSERT_FALSE(runs.empty());
        std::int64_t steps = 0;
        for (const StatementLog::Run& run : runs) {
            steps += run.steps;
            // A few terms of a few characters each, whatever the length of the query: the index reads
            // a bounded number of its lists for them.
            const std::vector<std::string> terms = match_strings(run.expanded);
            std::size_t term_chars = 0;
            for (const std::string& term : terms) term_chars += count_code_points(term);
            EXPECT_LE(terms.size(), 4u) << query.substr(0, 40);
            EXPECT_LE(term_chars, 48u) << query.substr(0, 40);
        }
        EXPECT_LE(steps, scan_steps(query)) << query.substr(0, 40);
    }
}

TEST_F(BrowseFilterTest, TheIndexNarrowsUnlessItsListAloneOutweighsReadingTheFewCandidates) {
    // 200 entries: 160 in "代码", 4 in "待办", 50 copied from the clipboard. "alpha" is in 20 entries
    // (the 4 of "待办" among them, none of "代码"), "beta" in 100, "gamma" in 180, "delta" in all.
    for (int i = 0; i < 200; ++i) {
        std::string text = "entry " + std::to_string(i) + " delta";
        if (i % 10 != 3) text += " gamma";
        if (i % 10 == 0) text += " alpha";
        if (i % 2 == 0) text += " beta";
        const std::int64_t id = add(text, i % 4 == 0 ? "clipboard" : "manual");
        if (i % 5 != 0) clean(id, text, "", "代码", "[]");
        if (i % 50 == 0) clean(id, text, "", "待办", "[]");
    }
    struct Case {
        const char* query;
        std::optional<std::string> category;
        std::optional<std::string> source;
        bool count_narrowed;  // the count looks only at the rows the index names
    };
    const Case cases[] = {
        // Reading the rows the index names costs little more than passing them in the scan, so the
        // narrowing never loses by much, however many it names...
        {"alpha", std::nullopt, std::nullopt, true},
        {"gamma", std::nullopt, std::nullopt, true},
        {"delta", "代码", std::nullopt, true},
        {"delta", std::nullopt, "clipboard", true},
        // ...but with a few candidates the index's list alone may cost many times reading them all.
        {"alpha", "待办", std::nullopt, true},
        {"beta", "待办", std::nullopt, false},
        {"gamma", "待办", std::nullopt, false},
    };
    for (const Case& shape : cases) {
        EntryFilter filter;
        filter.query = shape.query;
        filter.category = shape.category;
        filter.source = shape.source;
        std::vector<StatementLog::Run> runs;
        Listed got;
        {
            StatementLog log(db());
            got = listed(filter);
            runs = log.own_statements();
        }
        EXPECT_EQ(got, reference_page(db(), filter)) << shape.query;
        const auto count = std::find_if(runs.begin(), runs.end(), [](const StatementLog::Run& run) {
            return run.sql.find("contains_text") != std::string::npos && run.sql.find("SELECT COUNT(*)") == 0;
        });
        ASSERT_NE(count, runs.end()) << shape.query;
        EXPECT_EQ(count->sql.find("MATCH") != std::string::npos, shape.count_narrowed)
            << shape.query << " category [" << shape.category.value_or("-") << "] source ["
            << shape.source.value_or("-") << "]";
    }
}

}  // namespace
}  // namespace korvane::db::testing
