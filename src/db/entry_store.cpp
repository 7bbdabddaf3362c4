/*
 * Keeps the entries table and each entry's full-text row together. Inserts, clean-up results and
 * listings all go through prepare_bound, so values are bound as ?1, ?2, ... in the order they are
 * passed. Readers turn rows into Entry or PendingEntry and fail on the first column error. Writes
 * that change what the full-text row holds run inside in_transaction and end with upsert_fts_row,
 * which takes the document type "entry" and the decimal id. A result that fails inside that lambda
 * is returned as it stands.
 */
#include "db/entry_store.hpp"

#include <string>

#include "db/fts_index.hpp"
#include "db/row_reading.hpp"
#include "db/text_helpers.hpp"
#include "db/transaction.hpp"
#include "util/utf8.hpp"

namespace korvane::db {

namespace {

// Puts kEntryColumns between the two parts. For example, "SELECT " and " FROM entries WHERE id =
// ?1" give a statement whose columns are in entry_from_row's order.
std::string with_entry_columns(std::string_view before, std::string_view after) {
    std::string sql(before);
    sql += kEntryColumns;
    sql += after;
    return sql;
}

// The bounds are compared with created_at as text. A day matches by prefix: "YYYY-MM-DD%" selects
// each stamp that begins with that date.
std::string day_pattern(std::string_view date) { return std::string(date) + "%"; }
std::string range_start(std::string_view date) { return std::string(date) + " 00:00:00"; }
std::string range_end(std::string_view date) { return std::string(date) + " 23:59:59"; }

// Reads the id and raw content, columns 0 and 1 of every list_pending statement; both must be
// non-NULL.
Result<PendingEntry> pending_entry_from_row(const Statement& row) {
    auto id = row.column_int64(0);
    if (!id) return fail(id.error());
    auto raw = row.column_text(1);
    if (!raw) return fail(raw.error());
    return PendingEntry{*id, std::move(*raw)};
}

// `where` is everything after the select list. `values` are bound to ?1, ?2, ... in order, and
// each row is read with entry_from_row.
Result<std::vector<Entry>> list_entries(Connection& connection, std::string_view where,
                                        const auto&... values) {
    auto statement = prepare_bound(connection, with_entry_columns("SELECT ", where), values...);
    if (!statement) return fail(statement.error());
    return read_all_rows(*statement, entry_from_row);
}

// Takes the whole SQL, whose select list must be exactly id, raw_content.
Result<std::vector<PendingEntry>> list_pending(Connection& connection, std::string_view sql,
                                               const auto&... values) {
    auto statement = prepare_bound(connection, sql, values...);
    if (!statement) return fail(statement.error());
    return read_all_rows(*statement, pending_entry_from_row);
}

// The fields that a clean-up result may fill, as the entry holds them now.
struct UserFields {
    // Required non-NULL, because the re-index needs the raw text.
    std::string raw_content;
    // nullopt stands for a NULL column; the unset tests below also treat some non-NULL values as
    // unset.
    std::optional<std::string> title;
    std::optional<std::string> category;
    std::optional<std::string> tags;
};

// Column order follows apply_ai_result's SELECT: raw_content, title, category, tags.
Result<UserFields> user_fields_from_row(const Statement& row) {
    UserFields fields;
    auto raw = row.column_text(0);
    if (!raw) return fail(raw.error());
    fields.raw_content = std::move(*raw);
    auto title = row.column_optional_text(1);
    if (!title) return fail(title.error());
    fields.title = std::move(*title);
    auto category = row.column_optional_text(2);
    if (!category) return fail(category.error());
    fields.category = std::move(*category);
    auto tags = row.column_optional_text(3);
    if (!tags) return fail(tags.error());
    fields.tags = std::move(*tags);
    return fields;
}

// Whitespace alone counts as unset, so a title of "  " is replaced by the result's title.
bool title_is_unset(const std::optional<std::string>& title) {
    return !title || trim_unicode(*title).empty();
}
// Only NULL or the empty text is unset; a category of " " counts as set and stays.
bool category_is_unset(const std::optional<std::string>& category) { return !category || category->empty(); }
// Only NULL or exactly "[]" is unset; "[ ]" or any other text counts as set and stays.
bool tags_are_unset(const std::optional<std::string>& tags) { return !tags || *tags == "[]"; }

}  // namespace

Result<std::optional<std::int64_t>> insert_entry(Connection& connection, std::string_view text,
                                                 std::string_view source, bool per_day) {
    // One time stamp serves as created_at and, through its date, as the per-day part of the hash.
    const std::string now = now_timestamp(connection.clock());
    // With per_day the hash covers the first 10 characters of the stamp, then "|", then the text.
    // The same text written on another date therefore hashes differently and is not refused.
    const std::string hash =
        per_day ? content_hash({std::string_view(now).substr(0, 10), "|", text}) : content_hash(text);

    // The entry row and its index row are written in one transaction, so a failed index write
    // leaves no entry without a full-text row.
    return in_transaction(connection, [&]() -> Result<std::optional<std::int64_t>> {
        auto insert = prepare_bound(connection,
                                    "INSERT OR IGNORE INTO entries (raw_content, content_hash, source, created_at) "
                                    "VALUES (?1, ?2, ?3, ?4)",
                                    text, hash, source, now);
        if (!insert) return fail(insert.error());
        if (auto inserted = insert->run(); !inserted) return fail(inserted.error());
        // An ignored duplicate changes no row. The last insert row id would still name the previous
        // insert, so only the change count tells a duplicate.
        if (connection.changes() == 0) return std::optional<std::int64_t>{};

        // Read only after a change count above zero, so it names this insert.
        const std::int64_t id = connection.last_insert_rowid();
        // Only the raw content is passed, since a new entry has no clean text, title, category or
        // tags yet.
        if (auto indexed = upsert_fts_row(connection, "entry", std::to_string(id), {.raw_content = text}); !indexed) {
            return fail(indexed.error());
        }
        return std::optional<std::int64_t>{id};
    });
}

// Column positions follow kEntryColumns. id, raw_content, source, processed and created_at must be
// non-NULL, and the other columns may be NULL. Any nonzero processed value reads as true.
Result<Entry> entry_from_row(const Statement& row) {
    Entry entry;
    auto id = row.column_int64(0);
    if (!id) return fail(id.error());
    entry.id = *id;
    auto raw = row.column_text(1);
    if (!raw) return fail(raw.error());
    entry.raw_content = std::move(*raw);
    auto clean = row.column_optional_text(2);
    if (!clean) return fail(clean.error());
    entry.clean_content = std::move(*clean);
    auto title = row.column_optional_text(3);
    if (!title) return fail(title.error());
    entry.title = std::move(*title);
    auto category = row.column_optional_text(4);
    if (!category) return fail(category.error());
    entry.category = std::move(*category);
    auto tags = row.column_optional_text(5);
    if (!tags) return fail(tags.error());
    entry.tags = std::move(*tags);
    auto source = row.column_text(6);
    if (!source) return fail(source.error());
    entry.source = std::move(*source);
    auto processed = row.column_int64(7);
    if (!processed) return fail(processed.error());
    entry.processed = *processed != 0;
    auto created_at = row.column_text(8);
    if (!created_at) return fail(created_at.error());
    entry.created_at = std::move(*created_at);
    auto processed_at = row.column_optional_text(9);
    if (!processed_at) return fail(processed_at.error());
    entry.processed_at = std::move(*processed_at);
    return entry;
}

// read_first_row gives nullopt when no row has this id.
Result<std::optional<Entry>> find_entry_by_id(Connection& connection, std::int64_t id) {
    auto statement = prepare_bound(connection, with_entry_columns("SELECT ", " FROM entries WHERE id = ?1"), id);
    if (!statement) return fail(statement.error());
    return read_first_row(*statement, entry_from_row);
}

SearchHit entry_to_search_hit(const Entry& entry) {
    SearchHit hit;
    hit.doc_type = "entry";
    hit.doc_id = std::to_string(entry.id);
    // A stored title counts only when something is left after trimming.
    const std::string_view title = entry.title ? std::string_view(*entry.title) : std::string_view();
    // For example, a stored title of "  " or none shows the first 40 characters of raw_content
    // instead.
    hit.title = hit_title(title, !trim_unicode(title).empty(), entry.raw_content);
    // Any non-empty clean text counts, even white space alone.
    hit.content = entry.clean_content && !entry.clean_content->empty() ? *entry.clean_content : entry.raw_content;
    // NULL category and tags become the empty text. rank is set to 0.0 here, since nothing in this
    // function scores the hit.
    hit.category = entry.category.value_or("");
    hit.tags = entry.tags.value_or("");
    hit.source = entry.source;
    hit.created_at = entry.created_at;
    hit.rank = 0.0;
    return hit;
}

Status apply_ai_result(Connection& connection, std::int64_t id, std::string_view clean, std::string_view title,
                       std::string_view category, std::string_view tags_json) {
    // The read and the update share one transaction, so the unset checks and the write see the
    // same row.
    return in_transaction(connection, [&]() -> Status {
        auto read = prepare_bound(connection, "SELECT raw_content, title, category, tags FROM entries WHERE id = ?1", id);
        if (!read) return fail(read.error());
        // read_first_row gives nullopt for a missing id, which the check below handles.
        auto current = read_first_row(*read, user_fields_from_row);
        if (!current) return fail(current.error());
        // No such entry (deleted meanwhile, or an id the caller made up): nothing is written, so no
        // full-text row appears for an entry that does not exist. This is a quiet success: the caller has
        // nothing it could do about it, and the clean-up of the other entries goes on.
        if (!current->has_value()) return success();
        const UserFields& fields = **current;

        // A value set by the user stays; the result fills only what is still unset.
        const std::string stored_title = title_is_unset(fields.title) ? std::string(title) : *fields.title;
        const std::string stored_category = category_is_unset(fields.category) ? std::string(category) : *fields.category;
        // For example, an entry with category "work" and tags "[]" keeps "work" but takes the
        // result's tags.
        const std::string stored_tags = tags_are_unset(fields.tags) ? std::string(tags_json) : *fields.tags;
        const std::string now = now_timestamp(connection.clock());

        auto update = prepare_bound(connection,
                                    "UPDATE entries SET clean_content = ?1, title = ?2, category = ?3, tags = ?4, "
                                    "processed = 1, processed_at = ?5 WHERE id = ?6",
                                    clean, stored_title, stored_category, stored_tags, now, id);
        if (!update) return fail(update.error());
        // The update names the entry by id; it changes a row only if the row is still there.
        if (auto updated = update->run(); !updated) return updated;

        // The index gets the values actually stored, not the result's own, plus the raw content
        // read above, so index and table agree.
        return upsert_fts_row(connection, "entry", std::to_string(id),
                              {.raw_content = fields.raw_content,
                               .clean_content = clean,
                               .title = stored_title,
                               .category = stored_category,
                               .tags = stored_tags});
    });
}

Result<std::vector<Entry>> list_entries_of_day(Connection& connection, std::string_view date) {
    // The date holds only digits and "-", so it needs no LIKE escaping.
    return list_entries(connection, " FROM entries WHERE created_at LIKE ?1 ORDER BY created_at ASC",
                        day_pattern(date));
}

// Both dates are widened to whole days, so one date passed twice gives that day from 00:00:00 to
// 23:59:59.
Result<std::vector<Entry>> list_entries_in_range(Connection& connection, std::string_view first_date,
                                                 std::string_view last_date) {
    return list_entries(connection,
                        " FROM entries WHERE created_at >= ?1 AND created_at <= ?2 ORDER BY created_at ASC",
                        range_start(first_date), range_end(last_date));
}

Result<std::vector<PendingEntry>> list_pending_entries(Connection& connection, std::int64_t limit) {
    // SQLite reads a negative LIMIT as no limit at all.
    return list_pending(connection,
                        "SELECT id, raw_content FROM entries WHERE processed = 0 ORDER BY created_at ASC LIMIT ?1",
                        limit);
}

Result<std::vector<PendingEntry>> list_pending_entries_of_day(Connection& connection, std::string_view date,
                                                              std::int64_t limit) {
    // Filters on processed and a day prefix, oldest first; the pattern is ?1 and the limit is ?2.
    return list_pending(connection,
                        "SELECT id, raw_content FROM entries WHERE processed = 0 AND created_at LIKE ?1 "
                        "ORDER BY created_at ASC LIMIT ?2",
                        day_pattern(date), limit);
}

Result<std::vector<PendingEntry>> list_pending_entries_in_range(Connection& connection,
                                                                std::string_view first_date,
                                                                std::string_view last_date, std::int64_t limit) {
    // The same range bounds as list_entries_in_range, with the limit bound last as ?3.
    return list_pending(connection,
                        "SELECT id, raw_content FROM entries WHERE processed = 0 AND created_at >= ?1 "
                        "AND created_at <= ?2 ORDER BY created_at ASC LIMIT ?3",
                        range_start(first_date), range_end(last_date), limit);
}

}  // namespace korvane::db
