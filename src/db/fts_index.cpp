#include "db/fts_index.hpp"

#include <limits>
#include <optional>
#include <string>

#include "db/fts_rekey.hpp"
#include "db/row_reading.hpp"
#include "db/transaction.hpp"

namespace korvane::db {

namespace {

constexpr std::int64_t kWeeklyKeys = 1'000'000;      // "YYYY-Www" read as YYYYww: 0 .. 999,999
constexpr std::int64_t kDailyKeys = 100'000'000;     // "YYYY-MM-DD" read as YYYYMMDD: 0 .. 99,999,999
constexpr std::int64_t kHashedFloor = std::int64_t{1} << 32;  // magnitudes of hashed row ids start here
constexpr std::int64_t kHashedSpan = std::int64_t{1} << 62;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Matches `text` against `pattern`, where 'D' stands for one ASCII digit and every other byte stands
// for itself; gives the digits read as one decimal number, or -1 when the text does not match.
std::int64_t digits_of_pattern(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return -1;
    std::int64_t number = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'D') {
            if (!is_digit(text[i])) return -1;
            number = number * 10 + (text[i] - '0');
        } else if (text[i] != pattern[i]) {
            return -1;
        }
    }
    return number;
}

// A canonical entry id: decimal digits without a leading zero, 1 .. INT64_MAX.
std::int64_t entry_id_of(std::string_view doc_id) {
    if (doc_id.empty() || doc_id.size() > 19 || doc_id[0] == '0') return -1;
    std::int64_t number = 0;
    for (const char c : doc_id) {
        if (!is_digit(c)) return -1;
        const int digit = c - '0';
        if (number > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return -1;
        number = number * 10 + digit;
    }
    return number;
}

// FNV-1a: stable across runs and builds (std::hash is not), which a stored row id needs.
std::uint64_t stable_hash(std::string_view doc_type, std::string_view doc_id) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const char c : doc_type) mix(static_cast<unsigned char>(c));
    mix(0);  // keeps ("ab", "c") apart from ("a", "bc")
    for (const char c : doc_id) mix(static_cast<unsigned char>(c));
    return hash;
}

// The document that holds the full-text row `rowid`, if any.
struct RowOwner {
    std::string doc_type;
    std::string doc_id;
};

Result<std::optional<RowOwner>> owner_of_rowid(Connection& connection, std::int64_t rowid) {
    auto select = prepare_bound(connection, "SELECT doc_type, doc_id FROM entries_fts WHERE rowid = ?1", rowid);
    if (!select) return fail(select.error());
    return read_first_row(*select, [](const Statement& row) -> Result<RowOwner> {
        auto doc_type = row.column_text(0);
        if (!doc_type) return fail(doc_type.error());
        auto doc_id = row.column_text(1);
        if (!doc_id) return fail(doc_id.error());
        return RowOwner{std::move(*doc_type), std::move(*doc_id)};
    });
}

Status run_with_rowid(Connection& connection, std::string_view sql, std::int64_t rowid) {
    auto statement = prepare_bound(connection, sql, rowid);
    if (!statement) return fail(statement.error());
    return statement->run();
}

// Moves the full-text row at `from` to its owner's own row id when that one is free, otherwise to a
// new row id past the largest; its texts stay searchable either way.
Status move_row(Connection& connection, std::int64_t from, const RowOwner& owner) {
    const std::int64_t own = fts_rowid_for(owner.doc_type, owner.doc_id);
    auto held = owner_of_rowid(connection, own);
    if (!held) return fail(held.error());
    const bool own_is_free = own != from && !held->has_value();
    // Without a row id in the column list the table chooses the next one.
    auto copy = own_is_free ? prepare_bound(connection,
                                            "INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, "
                                            "clean_content, title, category, tags, summary_text) SELECT ?1, doc_type, "
                                            "doc_id, raw_content, clean_content, title, category, tags, summary_text "
                                            "FROM entries_fts WHERE rowid = ?2",
                                            own, from)
                            : prepare_bound(connection,
                                            "INSERT INTO entries_fts (doc_type, doc_id, raw_content, clean_content, "
                                            "title, category, tags, summary_text) SELECT doc_type, doc_id, "
                                            "raw_content, clean_content, title, category, tags, summary_text "
                                            "FROM entries_fts WHERE rowid = ?1",
                                            from);
    if (!copy) return fail(copy.error());
    if (auto copied = copy->run(); !copied) return copied;
    return run_with_rowid(connection, "DELETE FROM entries_fts WHERE rowid = ?1", from);
}

// Frees `rowid` for the document's row. Normally the row there is the document's own previous row,
// or there is none. A database written by another program may hold another document's row there
// (full-text rows inserted with automatic row ids); that row is moved, not overwritten.
Status clear_rowid_for(Connection& connection, std::int64_t rowid, std::string_view doc_type,
                       std::string_view doc_id) {
    auto owner = owner_of_rowid(connection, rowid);
    if (!owner) return fail(owner.error());
    if (!owner->has_value()) return success();
    if ((*owner)->doc_type == doc_type && (*owner)->doc_id == doc_id) {
        return run_with_rowid(connection, "DELETE FROM entries_fts WHERE rowid = ?1", rowid);
    }
    return move_row(connection, rowid, **owner);
}

}  // namespace

std::int64_t fts_rowid_for(std::string_view doc_type, std::string_view doc_id) {
    if (doc_type == "entry") {
        if (const auto id = entry_id_of(doc_id); id > 0) return id;
    } else if (doc_type == "summary") {
        if (const auto week = digits_of_pattern(doc_id, "DDDD-WDD"); week >= 0) return -(1 + week);
        if (const auto day = digits_of_pattern(doc_id, "DDDD-DD-DD"); day >= 0) return -(1 + kWeeklyKeys + day);
    }
    static_assert(1 + kWeeklyKeys + kDailyKeys <= kHashedFloor);
    const auto spread = static_cast<std::int64_t>(stable_hash(doc_type, doc_id) % std::uint64_t(kHashedSpan));
    return -(kHashedFloor + spread);
}

Status upsert_fts_row(Connection& connection, std::string_view doc_type, std::string_view doc_id,
                      const FtsColumns& columns) {
    return in_transaction(connection, [&]() -> Status {
        // Until the file is marked, the document's previous row may sit at any row id: it is found by
        // its document, with a scan of the table.
        if (!fts_rows_keyed(connection)) {
            if (auto removed = run_bound(connection, "DELETE FROM entries_fts WHERE doc_type = ?1 AND doc_id = ?2",
                                         doc_type, doc_id);
                !removed) {
                return removed;
            }
        }
        const std::int64_t rowid = fts_rowid_for(doc_type, doc_id);
        if (auto cleared = clear_rowid_for(connection, rowid, doc_type, doc_id); !cleared) return cleared;

        auto insert = Statement::prepare(connection,
                                         "INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, clean_content, "
                                         "title, category, tags, summary_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        if (!insert) return fail(insert.error());
        const std::string_view values[] = {doc_type,         doc_id,         columns.raw_content,
                                           columns.clean_content, columns.title, columns.category,
                                           columns.tags,     columns.summary_text};
        if (auto bound = insert->bind(1, rowid); !bound) return bound;
        for (int i = 0; i < 8; ++i) {
            if (auto bound = insert->bind(i + 2, values[i]); !bound) return bound;
        }
        return insert->run();
    });
}

}  // namespace korvane::db
