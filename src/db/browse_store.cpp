#include "db/browse_store.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/entry_store.hpp"
#include "db/fts_rekey.hpp"
#include "db/row_reading.hpp"
#include "db/search_store.hpp"
#include "db/text_functions.hpp"
#include "util/utf8.hpp"

namespace korvane::db {

namespace {

// The filter as a condition with its parameters, all texts, bound in order.
struct Condition {
    std::string sql = " WHERE 1 = 1";
    std::vector<std::string> texts;
};

// What answering a filter costs, in units of one row the scan reads and tests in passing, as measured
// over 10,000 to 1,000,000 entries of 100 to 2,000 characters (bench/filter_bench.cpp):
// - the index's list of the rows holding the narrowing terms reads no entry, but checks where each
//   term's pieces stand in each row it names: a tenth (a twentieth to a quarter, by the word);
// - a row of the category's or source's index is checked against that list without reading the row;
// - a row the list names is found by its id and read out of order: somewhat more than in passing.
constexpr double kNamedListCost = 1.0 / 10;
constexpr double kIndexRowCost = 1.0 / 20;
constexpr double kNamedRowCost = 1.25;

// The full-text index narrows a filter by at most this many of the query's words, each looked up by at
// most its first this-many characters: whatever the query (a pasted log, a list of thousands of words),
// the index reads a few of its lists.
constexpr std::size_t kNarrowingWords = 3;
constexpr std::size_t kNarrowingWordChars = 12;

std::string_view first_chars(std::string_view word, std::size_t chars) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < chars && end < word.size(); ++i) next_code_point(word, end);
    return word.substr(0, end);
}

// An entry holding the whole query holds each of its words, and so each piece of one. The index folds
// case, so words that differ in case alone are one word to it; of the distinct pieces, the longest
// (the most telling) are taken.
std::vector<std::string> narrowing_terms(std::string_view q) {
    struct Piece {
        std::string text;
        std::size_t chars;
    };
    std::vector<Piece> pieces;
    std::unordered_set<std::string> seen;
    for (const std::string_view word : index_words(q)) {
        std::string piece = fold_ascii(first_chars(word, kNarrowingWordChars));
        if (!seen.insert(piece).second) continue;
        const std::size_t chars = count_code_points(piece);
        pieces.push_back({std::move(piece), chars});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.chars > b.chars; });
    std::vector<std::string> terms;
    for (std::size_t i = 0; i < pieces.size() && i < kNarrowingWords; ++i) terms.push_back(quoted_term(pieces[i].text));
    return terms;
}

// `match` is the full-text query that narrows the rows, when it pays.
Condition condition_of(const EntryFilter& filter, std::string_view q, const std::optional<std::string>& match) {
    Condition condition;
    if (filter.category) {
        condition.sql += " AND category = ?";
        condition.texts.push_back(*filter.category);
    }
    if (filter.source) {
        condition.sql += " AND source = ?";
        condition.texts.push_back(*filter.source);
    }
    if (!q.empty()) {
        // The index narrows the rows to look at (an entry's index row id is its id) without changing
        // which rows pass: the substring test decides.
        if (match) {
            condition.sql += " AND id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?)";
            condition.texts.push_back(*match);
        }
        condition.sql += " AND contains_text(?, raw_content, clean_content, title, tags)";
        condition.texts.emplace_back(q);
    }
    return condition;
}

Result<Statement> prepare_condition(Connection& connection, const std::string& sql, const Condition& condition) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return statement;
    int index = 1;
    for (const std::string& text : condition.texts) {
        if (auto bound = statement->bind(index++, std::string_view(text)); !bound) return fail(bound.error());
    }
    return statement;
}

// The rows a filter may pass: all entries (at most the highest id), and those the category and source
// leave (counted up to where more would not change the choice).
struct Candidates {
    std::int64_t entries = 0;
    std::int64_t rows = 0;
    bool filtered = false;  // found through the category's or the source's index
};

// The most rows the index may name for the narrowing to cost less than the scan of every candidate.
// Of the narrowing's work only the list and the walk of the filter's index are counted: the named rows
// among the candidates the scan reads as well, a little cheaper, so where many are named the scan wins
// by little, and knowing how many would cost the list once more on every query. What is left is the
// list alone outweighing a scan of few candidates (a small category and a common word), where the
// narrowing would cost many times the scan.
double most_named_rows(double rows, bool filtered) {
    const double walked = filtered ? kIndexRowCost * rows : 0;
    return (rows - walked) / kNamedListCost;
}

// The candidates need counting only as far as the index could name too many of the entries for them;
// past that the narrowing is taken, and counting on would cost a pass over the filter's index.
Result<Candidates> count_candidates(Connection& connection, const EntryFilter& filter) {
    // The highest id comes from the end of the table's b-tree; deleted entries make it more than the
    // number of entries, which costs at most a count of the index's rows that was not needed.
    auto highest = single_number(connection, "SELECT COALESCE(MAX(id), 0) FROM entries");
    if (!highest) return fail(highest.error());
    const Condition others = condition_of(filter, {}, std::nullopt);
    if (others.texts.empty()) return Candidates{*highest, *highest, false};
    // The smallest number of candidates whose scan the index's list cannot outweigh.
    const double enough = double(*highest) * kNamedListCost / (1 - kIndexRowCost);
    auto counted = prepare_condition(connection, "SELECT COUNT(*) FROM (SELECT 1 FROM entries" + others.sql + " LIMIT ?)",
                                     others);
    if (!counted) return fail(counted.error());
    if (auto bound = counted->bind(int(others.texts.size()) + 1, std::int64_t(enough) + 1); !bound) {
        return fail(bound.error());
    }
    auto rows = single_number(*counted);
    if (!rows) return fail(rows.error());
    return Candidates{*highest, *rows, true};
}

// How the index narrows a filter: its full-text query, how many rows that names (when counted), and
// the candidates.
struct Narrowing {
    std::string match;
    std::optional<std::int64_t> named;
    Candidates candidates;
};

// The narrowing, or none where it would not pay: the query has no word the index can look up, or the
// index names too many rows. Finding that out costs a count of the candidates (on an index) and, where
// there are so few that the index could name too many, one of the index's rows up to that many.
Result<std::optional<Narrowing>> narrowing_of(Connection& connection, const EntryFilter& filter, std::string_view q) {
    const auto terms = narrowing_terms(q);
    if (terms.empty()) return std::optional<Narrowing>();
    auto candidates = count_candidates(connection, filter);
    if (!candidates) return fail(candidates.error());
    std::string match = fts_match_text(terms);
    const double most = most_named_rows(double(candidates->rows), candidates->filtered);
    if (most >= double(candidates->entries)) {
        return std::optional<Narrowing>(Narrowing{std::move(match), std::nullopt, *candidates});
    }
    auto named = prepare_bound(
        connection, "SELECT COUNT(*) FROM (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?1 LIMIT ?2)",
        std::string_view(match), std::int64_t(most) + 1);
    if (!named) return fail(named.error());
    auto named_count = single_number(*named);
    if (!named_count) return fail(named_count.error());
    if (double(*named_count) > most) return std::optional<Narrowing>();
    return std::optional<Narrowing>(Narrowing{std::move(match), *named_count, *candidates});
}

// Whether the page is found sooner with the index's rows than by walking the candidates newest first up
// to the page's end, which reads about as many rows as hold the page's passing ones if those are spread
// evenly (every candidate when the page ends past the last). With a category or source, SQLite walks
// that filter's index in the same order either way and reads only the rows the list names; without
// one, it reads every row the list names and sorts them. Rows named but not counted are taken to be
// spread over the candidates and the other entries alike.
bool page_narrowed(const Narrowing& narrowing, std::uint64_t total, const EntryFilter& filter) {
    const Candidates& candidates = narrowing.candidates;
    const double rows = double(candidates.rows);
    const double passing = double(total);
    const double end = double(filter.offset.value_or(0)) + double(filter.limit.value_or(kDefaultPageLimit));
    const double walked = total == 0 ? rows : std::min(rows, end * rows / passing);
    const double named =
        narrowing.named ? double(*narrowing.named) : passing * double(candidates.entries) / std::max(rows, 1.0);
    const double narrowed = candidates.filtered ? kNamedListCost * named + kIndexRowCost * walked +
                                                      kNamedRowCost * std::min(end, passing)
                                                : (kNamedListCost + kNamedRowCost) * std::max(named, passing);
    return narrowed < walked;
}

Result<EntryPage> filtered_page(Connection& connection, const EntryFilter& filter) {
    const std::string_view q = filter.query ? trim_unicode(*filter.query) : std::string_view();
    std::optional<Narrowing> narrowing;
    // The narrowing finds entries by their index rows' row ids, which only a marked file keeps.
    if (!q.empty() && fts_rows_keyed(connection)) {
        auto found = narrowing_of(connection, filter, q);
        if (!found) return fail(found.error());
        narrowing = std::move(*found);
    }
    const std::optional<std::string> match = narrowing ? std::optional(narrowing->match) : std::nullopt;
    const Condition condition = condition_of(filter, q, match);
    auto count = prepare_condition(connection, "SELECT COUNT(*) FROM entries" + condition.sql, condition);
    if (!count) return fail(count.error());
    auto total = single_number(*count);
    if (!total) return fail(total.error());

    const bool narrow_page = narrowing && page_narrowed(*narrowing, std::uint64_t(*total), filter);
    const Condition page_condition = condition_of(filter, q, narrow_page ? match : std::nullopt);
    auto page = prepare_condition(connection,
                                  "SELECT " + std::string(kEntryColumns) + " FROM entries" + page_condition.sql +
                                      " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                                  page_condition);
    if (!page) return fail(page.error());
    const int next = static_cast<int>(page_condition.texts.size()) + 1;
    if (auto bound = page->bind(next, bindable_count(filter.limit.value_or(kDefaultPageLimit))); !bound) {
        return fail(bound.error());
    }
    if (auto bound = page->bind(next + 1, bindable_count(filter.offset.value_or(0))); !bound) {
        return fail(bound.error());
    }
    auto entries = read_all_rows(*page, entry_from_row);
    if (!entries) return fail(entries.error());
    return EntryPage{std::move(*entries), static_cast<std::uint64_t>(*total)};
}

// Counts grouped by one column; a NULL key reads as "" and joins the "" group.
Result<std::vector<CategoryCount>> grouped_counts(Connection& connection, std::string_view sql) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return fail(statement.error());
    auto rows = read_all_rows(*statement, [](const Statement& row) -> Result<CategoryCount> {
        auto key = row.column_optional_text(0);
        if (!key) return fail(key.error());
        auto count = row.column_int64(1);
        if (!count) return fail(count.error());
        return CategoryCount{key->value_or(""), *count};
    });
    if (!rows) return rows;
    std::vector<CategoryCount> merged;
    for (CategoryCount& row : *rows) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const CategoryCount& c) { return c.key == row.key; });
        if (same != merged.end()) {
            same->count += row.count;
        } else {
            merged.push_back(std::move(row));
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const CategoryCount& a, const CategoryCount& b) { return a.count > b.count; });
    return merged;
}

}  // namespace

Result<EntryPage> list_entries_filtered(Connection& connection, const EntryFilter& filter, const QueryLimits& limits) {
    QueryBudget budget(connection, limits);
    auto page = filtered_page(connection, filter);
    if (!page) return fail(budget.explain(page.error()));
    return page;
}

Result<std::int64_t> count_entries_of_day(Connection& connection, std::string_view date) {
    // The time stamps that begin with the date are exactly those from the date up to (not including)
    // the date with its last byte raised by one: a range the created_at index answers.
    std::string next_day(date);
    if (!next_day.empty()) ++next_day.back();
    auto count = prepare_bound(connection, "SELECT COUNT(*) FROM entries WHERE created_at >= ?1 AND created_at < ?2",
                               date, std::string_view(next_day));
    if (!count) return fail(count.error());
    return single_number(*count);
}

Result<TreeStats> tree_stats(Connection& connection) {
    TreeStats stats;
    // Both groupings read an index of their column alone, never the table.
    auto by_category = grouped_counts(connection, "SELECT category, COUNT(*) FROM entries GROUP BY category");
    if (!by_category) return fail(by_category.error());
    stats.by_category = std::move(*by_category);

    auto by_source = grouped_counts(connection, "SELECT source, COUNT(*) FROM entries GROUP BY source");
    if (!by_source) return fail(by_source.error());
    stats.by_source = std::move(*by_source);
    // Every entry has a source, so the groups add up to the whole.
    stats.total_entries = 0;
    for (const CategoryCount& group : stats.by_source) stats.total_entries += group.count;

    auto dates = Statement::prepare(connection, "SELECT date FROM summaries ORDER BY date DESC LIMIT 60");
    if (!dates) return fail(dates.error());
    auto keys = read_all_rows(*dates, [](const Statement& row) { return row.column_text(0); });
    if (!keys) return fail(keys.error());
    stats.summary_dates = std::move(*keys);
    return stats;
}

}  // namespace korvane::db
