#include "commands/entry_commands.hpp"

#include <array>
#include <utility>
#include <vector>

#include "db/entry_store.hpp"
#include "db/fts_index.hpp"
#include "db/row_reading.hpp"
#include "db/text_helpers.hpp"
#include "db/transaction.hpp"
#include "json/writer.hpp"
#include "util/local_time.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

namespace {

constexpr std::array<std::string_view, 6> kCategories = {"灵感", "代码", "文章", "链接", "待办", "其他"};

bool is_known_category(std::string_view category) {
    if (category.empty()) return true;
    for (const std::string_view known : kCategories) {
        if (known == category) return true;
    }
    return false;
}

// Statements whose parameters are all texts, bound in order.
Result<db::Statement> prepare_with_texts(db::Connection& connection, const std::string& sql,
                                         const std::vector<std::string>& texts) {
    auto statement = db::Statement::prepare(connection, sql);
    if (!statement) return statement;
    int index = 1;
    for (const std::string& text : texts) {
        if (auto bound = statement->bind(index++, text); !bound) return fail(bound.error());
    }
    return statement;
}

Result<std::int64_t> single_count(db::Statement& statement) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    if (!*row) return fail("Query returned no rows");
    return statement.column_int64(0);
}

Result<std::vector<CategoryCount>> grouped_counts(db::Connection& connection, std::string_view sql) {
    auto statement = db::Statement::prepare(connection, sql);
    if (!statement) return fail(statement.error());
    return db::read_all_rows(*statement, [](const db::Statement& row) -> Result<CategoryCount> {
        auto key = row.column_text(0);
        if (!key) return fail(key.error());
        auto count = row.column_int64(1);
        if (!count) return fail(count.error());
        return CategoryCount{std::move(*key), *count};
    });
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
        per_day = (*settings)->dedup_scope != "all";
    }
    // The entry is kept only when the page is also given it back.
    auto transaction = db::Transaction::begin(**held);
    if (!transaction) return fail(transaction.error());
    auto inserted = db::insert_entry(**held, text, "manual", per_day);
    if (!inserted) return fail(inserted.error());
    if (!*inserted) return fail(per_day ? "重复内容，今天已记录过" : "重复内容，已存在");
    auto stored = db::find_entry_by_id(**held, **inserted);
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("读取失败");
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
    if (!is_known_category(category)) return fail("未知分类：" + std::string(category));
    const std::string tags_json = tags_json_from_text(tags);
    const std::string_view clean_title = trim_unicode(title);
    const std::string_view clean_category = trim_unicode(category);

    auto held = state.db->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;
    auto transaction = db::Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());

    auto update = db::prepare_bound(connection, "UPDATE entries SET title = ?1, category = ?2, tags = ?3 WHERE id = ?4",
                                    clean_title, clean_category, std::string_view(tags_json), id);
    if (!update) return fail(update.error());
    if (auto ran = update->run(); !ran) return ran;

    auto reread = db::prepare_bound(
        connection, "SELECT COALESCE(raw_content,''), COALESCE(clean_content,''), COALESCE(tags,'') FROM entries WHERE id = ?1",
        id);
    if (!reread) return fail(reread.error());
    auto row = reread->step();
    if (!row) return fail(row.error());
    if (!*row) return fail("Query returned no rows");
    auto raw = reread->column_text(0);
    if (!raw) return fail(raw.error());
    auto clean = reread->column_text(1);
    if (!clean) return fail(clean.error());
    auto stored_tags = reread->column_text(2);
    if (!stored_tags) return fail(stored_tags.error());

    db::FtsColumns columns;
    columns.raw_content = *raw;
    columns.clean_content = *clean;
    columns.title = clean_title;
    columns.category = clean_category;
    columns.tags = *stored_tags;
    if (auto indexed = db::upsert_fts_row(connection, "entry", std::to_string(id), columns); !indexed) return indexed;
    return transaction->commit();
}

Result<EntryPage> list_entries_filtered(AppState& state, const EntryFilter& filter) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;

    std::string condition = " WHERE 1 = 1";
    std::vector<std::string> params;
    if (filter.category) {
        condition += " AND category = ?";
        params.push_back(*filter.category);
    }
    if (filter.source) {
        condition += " AND source = ?";
        params.push_back(*filter.source);
    }
    if (filter.query) {
        if (const std::string_view q = trim_unicode(*filter.query); !q.empty()) {
            const std::string pattern = "%" + db::escape_like(q) + "%";
            condition +=
                " AND (raw_content LIKE ? ESCAPE '\\' OR clean_content LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\' "
                "OR tags LIKE ? ESCAPE '\\')";
            params.insert(params.end(), 4, pattern);
        }
    }

    auto count = prepare_with_texts(connection, "SELECT COUNT(*) FROM entries" + condition, params);
    if (!count) return fail(count.error());
    auto total = single_count(*count);
    if (!total) return fail(total.error());

    // Limit and offset go in as decimal texts, which SQLite reads as the numbers they spell.
    params.push_back(std::to_string(filter.limit.value_or(kDefaultPageLimit)));
    params.push_back(std::to_string(filter.offset.value_or(0)));
    auto page = prepare_with_texts(connection,
                                   "SELECT " + std::string(db::kEntryColumns) + " FROM entries" + condition +
                                       " ORDER BY created_at DESC LIMIT ? OFFSET ?",
                                   params);
    if (!page) return fail(page.error());
    auto entries = db::read_all_rows(*page, db::entry_from_row);
    if (!entries) return fail(entries.error());
    return EntryPage{std::move(*entries), static_cast<std::uint64_t>(*total)};
}

Result<std::int64_t> count_today_entries(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    const std::string today = now_timestamp((*held)->clock()).substr(0, 10);
    auto count = db::prepare_bound(**held, "SELECT COUNT(*) FROM entries WHERE substr(created_at, 1, 10) = ?1",
                                   std::string_view(today));
    if (!count) return fail(count.error());
    return single_count(*count);
}

Result<TreeStats> get_tree_stats(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;
    TreeStats stats;

    auto total_statement = db::Statement::prepare(connection, "SELECT COUNT(*) FROM entries");
    if (!total_statement) return fail(total_statement.error());
    auto total = single_count(*total_statement);
    if (!total) return fail(total.error());
    stats.total_entries = *total;

    auto by_category = grouped_counts(
        connection, "SELECT COALESCE(category, '') AS c, COUNT(*) AS cnt FROM entries GROUP BY c ORDER BY cnt DESC");
    if (!by_category) return fail(by_category.error());
    stats.by_category = std::move(*by_category);

    auto by_source =
        grouped_counts(connection, "SELECT source, COUNT(*) AS cnt FROM entries GROUP BY source ORDER BY cnt DESC");
    if (!by_source) return fail(by_source.error());
    stats.by_source = std::move(*by_source);

    auto dates = db::Statement::prepare(connection, "SELECT date FROM summaries ORDER BY date DESC LIMIT 60");
    if (!dates) return fail(dates.error());
    auto keys = db::read_all_rows(*dates, [](const db::Statement& row) { return row.column_text(0); });
    if (!keys) return fail(keys.error());
    stats.summary_dates = std::move(*keys);
    return stats;
}

}  // namespace korvane::commands
