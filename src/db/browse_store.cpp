#include "db/browse_store.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "db/entry_store.hpp"
#include "db/fts_rekey.hpp"
#include "db/row_reading.hpp"
#include "db/search_store.hpp"
#include "util/utf8.hpp"

namespace korvane::db {

namespace {

Result<std::int64_t> single_count(Statement& statement) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    if (!*row) return fail("Query returned no rows");
    return statement.column_int64(0);
}

// The filter as a condition with its parameters, all texts, bound in order.
struct Condition {
    std::string sql = " WHERE 1 = 1";
    std::vector<std::string> texts;
};

// With many matches a page is found soonest by walking the entries newest first and stopping at the
// page's end; with few, by looking only at the entries the full-text index names.
constexpr std::uint64_t kNarrowedPageMatches = 2000;

Condition condition_of(const EntryFilter& filter, bool narrow) {
    Condition condition;
    if (filter.category) {
        condition.sql += " AND category = ?";
        condition.texts.push_back(*filter.category);
    }
    if (filter.source) {
        condition.sql += " AND source = ?";
        condition.texts.push_back(*filter.source);
    }
    const std::string_view q = filter.query ? trim_unicode(*filter.query) : std::string_view();
    if (!q.empty()) {
        // An entry holding the whole query holds each of its words of three characters or more, so the
        // full-text index narrows the rows to look at (an entry's index row id is its id) without
        // changing which rows pass.
        if (const auto terms = fts_terms(q); narrow && !terms.empty()) {
            condition.sql += " AND id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH ?)";
            condition.texts.push_back(fts_match_text(terms));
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

Result<EntryPage> filtered_page(Connection& connection, const EntryFilter& filter) {
    // The narrowing finds entries by their index rows' row ids, which only a marked file keeps.
    const bool keyed = fts_rows_keyed(connection);
    const Condition condition = condition_of(filter, keyed);
    auto count = prepare_condition(connection, "SELECT COUNT(*) FROM entries" + condition.sql, condition);
    if (!count) return fail(count.error());
    auto total = single_count(*count);
    if (!total) return fail(total.error());

    const Condition page_condition = condition_of(filter, keyed && std::uint64_t(*total) <= kNarrowedPageMatches);
    auto page = prepare_condition(connection,
                                  "SELECT " + std::string(kEntryColumns) + " FROM entries" + page_condition.sql +
                                      " ORDER BY created_at DESC LIMIT ? OFFSET ?",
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
    if (filter.query && trim_unicode(*filter.query).size() > kMaxQueryBytes) return fail(std::string(kQueryTooLongError));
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
    return single_count(*count);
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
