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

// With many matches a page is found soonest by walking the entries newest first and stopping at the
// page's end; with few, by looking only at the entries the full-text index names.
constexpr std::uint64_t kNarrowedPageMatches = 2000;

// The full-text index narrows a filter by at most this many of the query's words, each looked up by at
// most its first this-many characters: whatever the query (a pasted log, a list of thousands of words),
// the index reads a few of its lists.
constexpr std::size_t kNarrowingWords = 3;
constexpr std::size_t kNarrowingWordChars = 12;

// A row the index names is found by its id and read out of order, several times the work the scan
// spends on a row in passing: the narrowing pays only when the index names at most one row in this
// many of those the other filters leave.
constexpr std::int64_t kNarrowingShare = 16;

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

// The full-text query that narrows the filter, or none where the narrowing would not pay: the query has
// no word the index can look up, or the index names too many rows. Finding that out costs a count of
// the rows the other filters leave (on an index) and of at most a share of them in the full-text index.
Result<std::optional<std::string>> narrowing_match(Connection& connection, const EntryFilter& filter,
                                                   std::string_view q) {
    const auto terms = narrowing_terms(q);
    if (terms.empty()) return std::optional<std::string>();
    // Without a condition SQLite counts the rows of a b-tree without visiting them one by one.
    const Condition others = condition_of(filter, {}, std::nullopt);
    auto candidates = prepare_condition(
        connection, others.texts.empty() ? "SELECT COUNT(*) FROM entries" : "SELECT COUNT(*) FROM entries" + others.sql,
        others);
    if (!candidates) return fail(candidates.error());
    auto candidate_count = single_number(*candidates);
    if (!candidate_count) return fail(candidate_count.error());

    const std::int64_t most = *candidate_count / kNarrowingShare;
    std::string match = fts_match_text(terms);
    auto named = prepare_bound(
        connection, "SELECT COUNT(*) FROM (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?1 LIMIT ?2)",
        std::string_view(match), most + 1);
    if (!named) return fail(named.error());
    auto named_count = single_number(*named);
    if (!named_count) return fail(named_count.error());
    if (*named_count > most) return std::optional<std::string>();
    return std::optional<std::string>(std::move(match));
}

Result<EntryPage> filtered_page(Connection& connection, const EntryFilter& filter) {
    const std::string_view q = filter.query ? trim_unicode(*filter.query) : std::string_view();
    std::optional<std::string> match;
    // The narrowing finds entries by their index rows' row ids, which only a marked file keeps.
    if (!q.empty() && fts_rows_keyed(connection)) {
        auto narrowing = narrowing_match(connection, filter, q);
        if (!narrowing) return fail(narrowing.error());
        match = std::move(*narrowing);
    }
    const Condition condition = condition_of(filter, q, match);
    auto count = prepare_condition(connection, "SELECT COUNT(*) FROM entries" + condition.sql, condition);
    if (!count) return fail(count.error());
    auto total = single_number(*count);
    if (!total) return fail(total.error());

    const Condition page_condition =
        condition_of(filter, q, std::uint64_t(*total) <= kNarrowedPageMatches ? match : std::nullopt);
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
