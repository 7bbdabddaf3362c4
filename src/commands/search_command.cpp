#include "commands/search_command.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

#include "db/entry_store.hpp"
#include "db/row_reading.hpp"
#include "db/summary_store.hpp"
#include "db/text_helpers.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

namespace {

constexpr std::size_t kMinTermChars = 3;
constexpr std::size_t kHitTitleChars = 40;
constexpr std::int64_t kListedSummaries = 5;

// Every column of entries_fts that holds document text; doc_type and doc_id are left out.
constexpr std::string_view kContentColumns = "{raw_content clean_content title category tags summary_text}";

// SQLite binds signed 64-bit numbers; a larger limit means "no limit" in practice.
std::int64_t bindable(std::uint64_t limit) {
    return limit > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(limit);
}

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

// The full-text statement is read with SQLite's own calls because its rank is a real number, which
// the shared statement wrapper does not read.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using RawStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Result<std::string> raw_text(sqlite3_stmt* row, int column) {
    if (sqlite3_column_type(row, column) != SQLITE_TEXT) {
        return fail("column " + std::to_string(column) + " (" + sqlite3_column_name(row, column) +
                    "): expected text");
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    std::string text = bytes != nullptr ? std::string(bytes, std::size_t(sqlite3_column_bytes(row, column))) : "";
    if (!is_valid_utf8(text)) {
        return fail("column " + std::to_string(column) + " (" + sqlite3_column_name(row, column) +
                    "): text is not valid UTF-8");
    }
    return text;
}

Result<double> raw_real(sqlite3_stmt* row, int column) {
    const int type = sqlite3_column_type(row, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
        return fail("column " + std::to_string(column) + " (" + sqlite3_column_name(row, column) +
                    "): expected a number");
    }
    return sqlite3_column_double(row, column);
}

// One full-text row as a hit, before completion.
Result<SearchHit> fts_row_hit(sqlite3_stmt* row) {
    std::string columns[8];
    for (int i = 0; i < 8; ++i) {
        auto text = raw_text(row, i);
        if (!text) return fail(text.error());
        columns[i] = std::move(*text);
    }
    auto rank = raw_real(row, 8);
    if (!rank) return fail(rank.error());
    auto& [doc_type, doc_id, raw, clean, title, category, tags, summary_text] = columns;

    SearchHit hit;
    hit.doc_type = std::move(doc_type);
    hit.doc_id = std::move(doc_id);
    hit.content = !summary_text.empty() ? std::move(summary_text) : !clean.empty() ? std::move(clean) : std::move(raw);
    if (hit.doc_type == "summary") {
        hit.title = db::summary_title(hit.doc_id);
    } else {
        // Stored titles are shown as they are, blanks included.
        hit.title = !title.empty() ? std::move(title) : db::truncate_chars(hit.content, kHitTitleChars);
    }
    hit.category = std::move(category);
    hit.tags = std::move(tags);
    hit.rank = *rank;
    return hit;
}

Result<std::vector<SearchHit>> fts_hits(db::Connection& connection, const std::string& match, std::int64_t limit) {
    constexpr std::string_view sql =
        "SELECT doc_type, CAST(doc_id AS TEXT), raw_content, clean_content, title, category, tags, summary_text, rank\n"
        "FROM entries_fts WHERE entries_fts MATCH ?1 ORDER BY rank LIMIT ?2";
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), sql.data(), int(sql.size()), &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return fail(connection.last_error());
    }
    RawStatement statement(prepared);
    if (sqlite3_bind_text64(prepared, 1, match.data(), match.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK ||
        sqlite3_bind_int64(prepared, 2, limit) != SQLITE_OK) {
        return fail(connection.last_error());
    }
    std::vector<SearchHit> hits;
    for (;;) {
        const int code = sqlite3_step(prepared);
        if (code == SQLITE_DONE) return hits;
        if (code != SQLITE_ROW) return fail(connection.last_error());
        auto hit = fts_row_hit(prepared);
        if (!hit) return fail(hit.error());
        hits.push_back(std::move(*hit));
    }
}

// Entry hits show the entry's current source, time, category and tags; summary hits their key.
void complete_hit(db::Connection& connection, SearchHit& hit) {
    if (hit.doc_type != "entry") {
        hit.source = "summary";
        hit.created_at = hit.doc_id + " 00:00:00";
        return;
    }
    auto found = db::find_entry_by_id(connection, parse_doc_id(hit.doc_id));
    // A failed look-up leaves the hit as the index gave it: the hit itself is still worth showing.
    if (!found || !*found) return;
    const Entry& entry = **found;
    hit.source = entry.source;
    hit.created_at = entry.created_at;
    hit.category = entry.category.value_or("");
    hit.tags = entry.tags.value_or("");
}

Result<std::vector<SearchHit>> entry_hits(db::Statement& statement) {
    auto entries = db::read_all_rows(statement, db::entry_from_row);
    if (!entries) return fail(entries.error());
    std::vector<SearchHit> hits;
    hits.reserve(entries->size());
    for (const Entry& entry : *entries) hits.push_back(db::entry_to_search_hit(entry));
    return hits;
}

Result<std::vector<SearchHit>> summary_hits(db::Statement& statement) {
    std::vector<SearchHit> hits;
    for (;;) {
        auto summary = db::next_summary_row(statement);
        if (!summary) return fail(summary.error());
        if (!*summary) return hits;
        hits.push_back(db::summary_to_search_hit(**summary));
    }
}

Result<std::vector<SearchHit>> listing(db::Connection& connection, std::int64_t limit) {
    const std::string entries_sql =
        "SELECT " + std::string(db::kEntryColumns) + " FROM entries ORDER BY created_at DESC LIMIT ?1";
    auto entries = db::prepare_bound(connection, entries_sql, limit);
    if (!entries) return fail(entries.error());
    auto hits = entry_hits(*entries);
    if (!hits) return hits;

    auto summaries = db::prepare_bound(
        connection, "SELECT date, content, markdown_path, status, created_at FROM summaries ORDER BY date DESC LIMIT ?1",
        kListedSummaries);
    if (!summaries) return fail(summaries.error());
    auto listed = summary_hits(*summaries);
    if (!listed) return listed;
    for (SearchHit& hit : *listed) hits->push_back(std::move(hit));
    return hits;
}

}  // namespace

std::vector<std::string> fts_terms(std::string_view query) {
    std::vector<std::string> terms;
    std::size_t pos = 0;
    while (pos < query.size()) {
        // Skip white space, then take the word up to the next white space.
        std::size_t start = pos;
        while (start < query.size()) {
            std::size_t next = start;
            if (!is_unicode_white_space(next_code_point(query, next))) break;
            start = next;
        }
        std::size_t end = start;
        std::size_t chars = 0;
        while (end < query.size()) {
            std::size_t next = end;
            if (is_unicode_white_space(next_code_point(query, next))) break;
            end = next;
            ++chars;
        }
        pos = end;
        if (chars < kMinTermChars) continue;
        std::string term = "\"";
        for (const char c : query.substr(start, end - start)) {
            term += c;
            if (c == '"') term += '"';
        }
        term += '"';
        terms.push_back(std::move(term));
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

Result<std::vector<SearchHit>> search(AppState& state, std::string_view query, std::optional<std::uint64_t> limit) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;

    const std::uint64_t wanted = limit.value_or(kDefaultSearchLimit);
    const std::int64_t bound_limit = bindable(wanted);
    const std::string_view q = trim_unicode(query);
    if (q.empty()) return listing(connection, bound_limit);

    std::vector<SearchHit> hits;
    if (const auto terms = fts_terms(q); !terms.empty()) {
        auto found = fts_hits(connection, fts_match_text(terms), bound_limit);
        if (!found) return found;
        hits = std::move(*found);
        for (SearchHit& hit : hits) complete_hit(connection, hit);
    }
    if (hits.size() >= wanted) return hits;

    const std::int64_t remaining = bound_limit - static_cast<std::int64_t>(hits.size());
    const std::string pattern = "%" + db::escape_like(q) + "%";
    const std::string entries_sql = "SELECT " + std::string(db::kEntryColumns) +
                                    " FROM entries\n"
                                    "WHERE raw_content LIKE ?1 ESCAPE '\\' OR clean_content LIKE ?1 ESCAPE '\\'\n"
                                    "OR title LIKE ?1 ESCAPE '\\' OR category LIKE ?1 ESCAPE '\\' OR tags LIKE ?1 ESCAPE '\\'\n"
                                    "ORDER BY created_at DESC LIMIT ?2";
    auto entries = db::prepare_bound(connection, entries_sql, std::string_view(pattern), remaining);
    if (!entries) return fail(entries.error());
    auto substring_entries = entry_hits(*entries);
    if (!substring_entries) return substring_entries;

    std::vector<SearchHit> substring_summaries;
    const auto matched = static_cast<std::int64_t>(substring_entries->size());
    if (matched < remaining) {
        auto summaries = db::prepare_bound(connection,
                                           "SELECT date, content, markdown_path, status, created_at FROM summaries\n"
                                           "WHERE content LIKE ?1 ESCAPE '\\' OR date LIKE ?1 ESCAPE '\\'\n"
                                           "ORDER BY date DESC LIMIT ?2",
                                           std::string_view(pattern), remaining - matched);
        if (!summaries) return fail(summaries.error());
        auto found = summary_hits(*summaries);
        if (!found) return found;
        substring_summaries = std::move(*found);
    }

    // A NUL never occurs in a document kind, so kind and id joined by one are a unique key.
    const auto key_of = [](const SearchHit& hit) { return hit.doc_type + '\0' + hit.doc_id; };
    std::unordered_set<std::string> seen;
    for (const SearchHit& hit : hits) seen.insert(key_of(hit));
    for (auto* list : {&*substring_entries, &substring_summaries}) {
        for (SearchHit& hit : *list) {
            if (!seen.contains(key_of(hit))) hits.push_back(std::move(hit));
        }
    }
    return hits;
}

}  // namespace korvane::commands
