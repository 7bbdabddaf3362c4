#include "db/search_store.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "db/entry_store.hpp"
#include "db/fts_rekey.hpp"
#include "db/row_reading.hpp"
#include "db/summary_store.hpp"
#include "db/text_functions.hpp"
#include "util/utf8.hpp"

namespace korvane::db {

namespace {

constexpr std::size_t kMinTermChars = 3;
constexpr std::int64_t kListedSummaries = 5;

// Every column of entries_fts that holds document text; doc_type and doc_id are left out.
constexpr std::string_view kContentColumns = "{raw_content clean_content title category tags summary_text}";

// "+12", "-3" and "7" read as numbers; anything else (or an overflow) as 0.
std::int64_t parse_doc_id(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return 0;
    std::uint64_t magnitude = 0;
    const std::uint64_t cap = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                       : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return 0;
        const auto digit = std::uint64_t(c - '0');
        if (magnitude > (cap - digit) / 10) return 0;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    return magnitude == cap ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

// One full-text row as a hit, before completion.
Result<SearchHit> fts_row_hit(const Statement& row) {
    std::string columns[8];
    for (int i = 0; i < 8; ++i) {
        auto text = row.column_text(i);
        if (!text) return fail(text.error());
        columns[i] = std::move(*text);
    }
    auto rank = row.column_double(8);
    if (!rank) return fail(rank.error());
    auto& [doc_type, doc_id, raw, clean, title, category, tags, summary_text] = columns;

    SearchHit hit;
    hit.doc_type = std::move(doc_type);
    hit.doc_id = std::move(doc_id);
    hit.content = !summary_text.empty() ? std::move(summary_text) : !clean.empty() ? std::move(clean) : std::move(raw);
    // An index row's title counts whenever it is not empty, blanks included.
    hit.title = hit.doc_type == "summary" ? summary_title(hit.doc_id) : hit_title(title, !title.empty(), hit.content);
    hit.category = std::move(category);
    hit.tags = std::move(tags);
    hit.rank = *rank;
    return hit;
}

Result<std::vector<SearchHit>> fts_hits(Connection& connection, const std::string& match, std::int64_t limit) {
    auto statement = prepare_bound(
        connection,
        "SELECT doc_type, CAST(doc_id AS TEXT), raw_content, clean_content, title, category, tags, summary_text, rank\n"
        "FROM entries_fts WHERE entries_fts MATCH ?1 ORDER BY rank LIMIT ?2",
        std::string_view(match), limit);
    if (!statement) return fail(statement.error());
    return read_all_rows(*statement, fts_row_hit);
}

bool entry_holds(const Entry& entry, std::string_view folded_query) {
    const auto holds = [&](const std::optional<std::string>& text) {
        return text && contains_folded(*text, folded_query);
    };
    return contains_folded(entry.raw_content, folded_query) || holds(entry.clean_content) || holds(entry.title) ||
           holds(entry.category) || holds(entry.tags);
}

// Entry hits show the entry's current source, time, category and tags; summary hits their key. Gives
// whether the hit is an entry that holds the whole (folded) query in one of its five text columns,
// which is what the substring stage would have found of it.
Result<bool> complete_hit(Connection& connection, SearchHit& hit, std::string_view folded_query) {
    if (hit.doc_type != "entry") {
        hit.source = "summary";
        hit.created_at = hit.doc_id + " 00:00:00";
        return false;
    }
    auto found = find_entry_by_id(connection, parse_doc_id(hit.doc_id));
    // A failed look-up leaves the hit as the index gave it: the hit itself is still worth showing.
    // Not so when the call was stopped: the hits after it would all be left unfinished.
    if (!found && found.error() == kInterrupted) return fail(found.error());
    if (!found || !*found) return false;
    const Entry& entry = **found;
    hit.source = entry.source;
    hit.created_at = entry.created_at;
    hit.category = entry.category.value_or("");
    hit.tags = entry.tags.value_or("");
    return entry_holds(entry, folded_query);
}

Result<std::vector<SearchHit>> entry_hits(Statement& statement) {
    auto entries = read_all_rows(statement, entry_from_row);
    if (!entries) return fail(entries.error());
    std::vector<SearchHit> hits;
    hits.reserve(entries->size());
    for (const Entry& entry : *entries) hits.push_back(entry_to_search_hit(entry));
    return hits;
}

Result<std::vector<SearchHit>> summary_hits(Statement& statement) {
    std::vector<SearchHit> hits;
    for (;;) {
        auto summary = next_summary_row(statement);
        if (!summary) return fail(summary.error());
        if (!*summary) return hits;
        hits.push_back(summary_to_search_hit(**summary));
    }
}

Result<std::vector<SearchHit>> listing(Connection& connection, std::int64_t limit) {
    auto entries = prepare_bound(
        connection, "SELECT " + std::string(kEntryColumns) + " FROM entries ORDER BY created_at DESC, id DESC LIMIT ?1",
        limit);
    if (!entries) return fail(entries.error());
    auto hits = entry_hits(*entries);
    if (!hits) return hits;

    auto summaries = prepare_bound(
        connection, "SELECT " + std::string(kSummaryColumns) + " FROM summaries ORDER BY date DESC LIMIT ?1",
        kListedSummaries);
    if (!summaries) return fail(summaries.error());
    auto listed = summary_hits(*summaries);
    if (!listed) return listed;
    for (SearchHit& hit : *listed) hits->push_back(std::move(hit));
    return hits;
}

// Entries holding the query in one of their five text columns, newest first. contains_text matches
// as "LIKE '%query%'" does; walking the created_at index lets the statement stop at the limit. Within
// one second the highest id comes first: the index holds the id after the time, so the order costs
// nothing and the limit cuts at the same place whatever plan SQLite picks.
Result<std::vector<SearchHit>> substring_entries(Connection& connection, std::string_view query, std::int64_t limit) {
    auto statement = prepare_bound(connection,
                                   "SELECT " + std::string(kEntryColumns) +
                                       " FROM entries\n"
                                       "WHERE contains_text(?1, raw_content, clean_content, title, category, tags)\n"
                                       "ORDER BY created_at DESC, id DESC LIMIT ?2",
                                   query, limit);
    if (!statement) return fail(statement.error());
    return entry_hits(*statement);
}

Result<std::vector<SearchHit>> substring_summaries(Connection& connection, std::string_view query,
                                                   std::int64_t limit) {
    auto statement = prepare_bound(connection,
                                   "SELECT " + std::string(kSummaryColumns) +
                                       " FROM summaries\n"
                                       "WHERE contains_text(?1, content, date) ORDER BY date DESC LIMIT ?2",
                                   query, limit);
    if (!statement) return fail(statement.error());
    return summary_hits(*statement);
}

Result<std::vector<SearchHit>> run_search(Connection& connection, std::string_view q, std::uint64_t wanted) {
    const std::int64_t bound_limit = bindable_count(wanted);
    if (q.empty()) return listing(connection, bound_limit);

    const std::string folded_query = fold_ascii(q);
    std::vector<SearchHit> hits;
    std::int64_t entries_holding_query = 0;
    const auto terms = fts_terms(q);
    if (!terms.empty()) {
        auto found = fts_hits(connection, fts_match_text(terms), bound_limit);
        if (!found) return found;
        hits = std::move(*found);
        for (SearchHit& hit : hits) {
            auto holds = complete_hit(connection, hit, folded_query);
            if (!holds) return fail(holds.error());
            entries_holding_query += *holds ? 1 : 0;
        }
    }
    if (hits.size() >= wanted) return hits;
    const std::int64_t remaining = bound_limit - static_cast<std::int64_t>(hits.size());

    // With a term, every entry holding the whole query holds each of its words, and the trigram
    // index folds case at least as far as the substring match: the full-text stage, which stopped
    // short of the limit, has found every such entry already. The substring scan of the entries could
    // only find those again (each skipped as a duplicate); what counts of it is how many rows it would
    // have read, as that bounds the summaries' statement.
    // Only a marked file is known to hold a full-text row for every entry.
    std::vector<SearchHit> entries;
    std::int64_t entry_rows = std::min(entries_holding_query, remaining);
    if (terms.empty() || !fts_rows_keyed(connection)) {
        auto found = substring_entries(connection, q, remaining);
        if (!found) return found;
        entries = std::move(*found);
        entry_rows = static_cast<std::int64_t>(entries.size());
    }
    std::vector<SearchHit> summaries;
    if (entry_rows < remaining) {
        auto found = substring_summaries(connection, q, remaining - entry_rows);
        if (!found) return found;
        summaries = std::move(*found);
    }

    // A NUL never occurs in a document kind, so kind and id joined by one are a unique key.
    const auto key_of = [](const SearchHit& hit) { return hit.doc_type + '\0' + hit.doc_id; };
    std::unordered_set<std::string> seen;
    for (const SearchHit& hit : hits) seen.insert(key_of(hit));
    for (auto* list : {&entries, &summaries}) {
        for (SearchHit& hit : *list) {
            if (!seen.contains(key_of(hit))) hits.push_back(std::move(hit));
        }
    }
    return hits;
}

// A full-text query is read up to its first U+0000 ("unterminated string" in a quoted term), so no
// index word holds one.
bool is_term_separator(char32_t code_point) { return code_point == 0 || is_unicode_white_space(code_point); }

}  // namespace

std::vector<std::string_view> index_words(std::string_view query) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < query.size()) {
        // Skip separators, then take the word up to the next one.
        std::size_t start = pos;
        while (start < query.size()) {
            std::size_t next = start;
            if (!is_term_separator(next_code_point(query, next))) break;
            start = next;
        }
        std::size_t end = start;
        std::size_t chars = 0;
        while (end < query.size()) {
            std::size_t next = end;
            if (is_term_separator(next_code_point(query, next))) break;
            end = next;
            ++chars;
        }
        pos = end;
        if (chars >= kMinTermChars) words.push_back(query.substr(start, end - start));
    }
    return words;
}

std::string quoted_term(std::string_view word) {
    std::string term = "\"";
    for (const char c : word) {
        term += c;
        if (c == '"') term += '"';
    }
    term += '"';
    return term;
}

std::vector<std::string> fts_terms(std::string_view query) {
    std::vector<std::string> terms;
    if (query.find('\0') != std::string_view::npos) return terms;
    std::unordered_set<std::string> seen;
    for (const std::string_view word : index_words(query)) {
        std::string term = quoted_term(word);
        if (seen.insert(term).second) terms.push_back(std::move(term));
    }
    return terms;
}

std::string fts_match_text(const std::vector<std::string>& terms) {
    std::string text(kContentColumns);
    text += " : (";
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) text += " AND ";
        text += terms[i];
    }
    text += ')';
    return text;
}

std::int64_t bindable_count(std::uint64_t count) {
    return count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(count);
}

Result<std::vector<SearchHit>> search_documents(Connection& connection, std::string_view query,
                                                std::uint64_t limit, const QueryLimits& limits) {
    const std::string_view q = trim_unicode(query);
    if (q.size() > kMaxQueryBytes) return fail(std::string(kQueryTooLongError));
    QueryBudget budget(connection, limits);
    auto hits = run_search(connection, q, limit);
    if (!hits) return fail(budget.explain(hits.error()));
    return hits;
}

}  // namespace korvane::db
