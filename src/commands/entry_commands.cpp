/*
 * Implements the page's entry commands over two kinds of connection: the commands that write
 * (adding, correcting) take the one write lock of state.db, and the reads take a connection from
 * state.reads. Adding inserts the note and reads it back inside one transaction and commits only
 * after both succeed. Each read-only command also has a form on a connection the caller already
 * holds, and the state form just locks a read connection and forwards to it.
 */
#include "commands/entry_commands.hpp"

#include <array>
#include <utility>

#include "db/entry_store.hpp"
#include "db/transaction.hpp"
#include "db/with_db.hpp"
#include "json/writer.hpp"
#include "util/local_time.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

namespace {

// The six categories that update_entry accepts, matched exactly against the text as sent.
constexpr std::array<std::string_view, 6> kCategories = {"灵感", "代码", "文章", "链接", "待办", "其他"};

bool is_known_category(std::string_view category) {
    // Empty means no category, so it is accepted.
    if (category.empty()) return true;
    for (const std::string_view known : kCategories) {
        if (known == category) return true;
    }
    return false;
}

}  // namespace

Result<Entry> add_entry(AppState& state, std::string_view content) {
    const std::string_view text = trim_unicode(content);
    if (text.empty()) return fail("内容为空");

    auto held = state.db->lock();
    if (!held) return fail(held.error());
    bool per_day = true;
    {
        auto settings = state.settings.lock();
        if (!settings) return fail(settings.error());
        // Any scope other than exactly "all", the empty text included, de-duplicates per day.
        per_day = (*settings)->dedup_scope != "all";
    }
    // The entry is kept only when the page is also given it back.
    auto transaction = db::Transaction::begin(**held);
    if (!transaction) return fail(transaction.error());
    auto inserted = db::insert_entry(**held, text, "manual", per_day);
    if (!inserted) return fail(inserted.error());
    // An empty id means the text duplicates a stored entry in the chosen scope, and the message
    // names that scope.
    if (!*inserted) return fail(per_day ? "重复内容，今天已记录过" : "重复内容，已存在");
    auto stored = db::find_entry_by_id(**held, **inserted);
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("读取失败");
    // Committed last, so the entry is kept only after it has also been read back.
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return std::move(**stored);
}

Result<Entry> get_entry(AppState& state, std::int64_t id) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    auto found = db::find_entry_by_id(**held, id);
    if (!found) return fail(found.error());
    if (!*found) return fail("条目不存在");
    return std::move(**found);
}

std::string tags_json_from_text(std::string_view tags) {
    json::Writer out;
    out.begin_array();
    std::size_t start = 0;
    // Runs while start <= size so that the piece after the last comma is read. For "a,b,": start 0
    // gives "a", start 2 gives "b", and start 4 (the size) gives an empty piece, which is dropped
    // before start becomes 5 and the loop ends. An empty input yields "[]".
    while (start <= tags.size()) {
        std::size_t comma = tags.find(',', start);
        if (comma == std::string_view::npos) comma = tags.size();
        const std::string_view piece = trim_unicode(tags.substr(start, comma - start));
        if (!piece.empty()) out.string(piece);
        start = comma + 1;
    }
    out.end_array();
    return out.take();
}

Result<Unit> update_entry(AppState& state, std::int64_t id, std::string_view title, std::string_view category,
                          std::string_view tags) {
    // The category and tags are checked and converted before the write lock is taken, so a
    // rejected call never waits for it.
    if (!is_known_category(category)) return fail("未知分类：" + std::string(category));
    const std::string tags_json = tags_json_from_text(tags);

    const std::string_view clean_title = trim_unicode(title);
    const std::string_view clean_category = trim_unicode(category);

    auto held = state.db->lock();
    if (!held) return fail(held.error());
    return db::update_user_fields(**held, id, clean_title, clean_category, tags_json);
}

Result<EntryPage> list_entries_filtered(db::Connection& connection, const EntryFilter& filter) {
    return db::list_entries_filtered(connection, filter);
}

Result<EntryPage> list_entries_filtered(AppState& state, const EntryFilter& filter) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    // Qualified so that argument-dependent lookup through db::Connection cannot also bring in
    // db::list_entries_filtered.
    return commands::list_entries_filtered(**held, filter);
}

Result<std::int64_t> count_today_entries(db::Connection& connection) {
    // The first ten characters of the local time stamp are its date part, which is what
    // count_entries_of_day matches against.
    return db::count_entries_of_day(connection, now_timestamp(connection.clock()).substr(0, 10));
}

Result<std::int64_t> count_today_entries(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    return count_today_entries(**held);
}

Result<TreeStats> get_tree_stats(db::Connection& connection) { return db::tree_stats(connection); }

Result<TreeStats> get_tree_stats(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    return get_tree_stats(**held);
}

}  // namespace korvane::commands
