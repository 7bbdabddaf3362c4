// The entry store's operations on what the user sees of an entry: the title a hit shows, and the
// user's own title, category and tags.

#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/text_helpers.hpp"
#include "db/transaction.hpp"

namespace korvane::db {

namespace {

// How many characters of the entry's text a hit shows in place of a title that does not count.
constexpr std::size_t kHitTitleChars = 40;

// The UPDATE must run before the re-read so that the full-text row gets the new tags.
// upsert_fts_row replaces the whole row, so the columns left unchanged (raw and clean content)
// come from the table. The new title and category come from the arguments.
Status write_user_fields(Connection& connection, std::int64_t id, std::string_view title, std::string_view category,
                         std::string_view tags_json) {
    auto update = prepare_bound(connection, "UPDATE entries SET title = ?1, category = ?2, tags = ?3 WHERE id = ?4",
                                title, category, tags_json, id);
    if (!update) return fail(update.error());
    if (auto ran = update->run(); !ran) return ran;

    auto reread = prepare_bound(
        connection,
        "SELECT COALESCE(raw_content,''), COALESCE(clean_content,''), COALESCE(tags,'') FROM entries WHERE id = ?1", id);
    if (!reread) return fail(reread.error());
    auto row = reread->step();
    if (!row) return fail(row.error());
    // An unknown id changes no row in the UPDATE and yields no row here, so it fails before any
    // index write.
    if (!*row) return fail("Query returned no rows");
    auto raw = reread->column_text(0);
    if (!raw) return fail(raw.error());
    auto clean = reread->column_text(1);
    if (!clean) return fail(clean.error());
    auto stored_tags = reread->column_text(2);
    if (!stored_tags) return fail(stored_tags.error());
    return upsert_fts_row(
        connection, "entry", std::to_string(id),
        {.raw_content = *raw, .clean_content = *clean, .title = title, .category = category, .tags = *stored_tags});
}

}  // namespace

std::string hit_title(std::string_view title, bool title_counts, std::string_view text) {
    return title_counts ? std::string(title) : truncate_chars(text, kHitTitleChars);
}

Status update_user_fields(Connection& connection, std::int64_t id, std::string_view title, std::string_view category,
                          std::string_view tags_json) {
    // The update and its re-index run inside one in_transaction.
    return in_transaction(connection, [&] { return write_user_fields(connection, id, title, category, tags_json); });
}

}  // namespace korvane::db
