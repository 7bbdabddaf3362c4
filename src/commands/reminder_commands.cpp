#include "commands/reminder_commands.hpp"

#include <utility>

#include "db/next_fire.hpp"
#include "db/reminder_store.hpp"
#include "db/row_reading.hpp"
#include "db/transaction.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

namespace {

// A reminder's optional fields go to SQLite as NULL when absent.
Status bind_optional(db::Statement& statement, int index, const std::optional<std::int64_t>& value) {
    return value ? statement.bind(index, *value) : success();
}
Status bind_optional(db::Statement& statement, int index, const std::optional<std::string>& value) {
    return value ? statement.bind(index, std::string_view(*value)) : success();
}

// ?1 title, ?2 note, ?3 kind, ?4 time of day, ?5 weekday, ?6 fire date, ?7 next fire time.
Status bind_fields(db::Statement& statement, const ReminderFields& fields, std::string_view next_fire_at) {
    const std::string_view title = trim_unicode(fields.title);
    // A literal "", not an empty view: a view without data would be bound as NULL.
    const std::string_view note = trim_unicode(fields.note ? std::string_view(*fields.note) : std::string_view(""));
    if (auto bound = statement.bind_all(title, note, std::string_view(fields.kind), std::string_view(fields.time_of_day));
        !bound) {
        return bound;
    }
    if (auto bound = bind_optional(statement, 5, fields.weekday); !bound) return bound;
    if (auto bound = bind_optional(statement, 6, fields.fire_date); !bound) return bound;
    return statement.bind(7, next_fire_at);
}

std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

Result<std::string> validate_reminder(const Clock& clock, const ReminderFields& fields) {
    if (trim_unicode(fields.title).empty()) return fail("标题不能为空");
    if (fields.kind != "once" && fields.kind != "daily" && fields.kind != "weekly") return fail("未知提醒类型");
    if (!parse_time_of_day(fields.time_of_day)) return fail("时间格式应为 HH:MM");
    if (fields.kind == "once") {
        if (!fields.fire_date) return fail("单次提醒需指定日期");
        if (!parse_date(*fields.fire_date)) return fail("日期格式应为 YYYY-MM-DD");
    } else if (fields.kind == "weekly") {
        if (!fields.weekday || *fields.weekday < 0 || *fields.weekday > 6) {
            return fail("每周提醒需指定星期（0=周日 .. 6=周六）");
        }
    }
    const auto next = db::compute_next_fire(clock, fields.kind, fields.time_of_day, fields.weekday, as_view(fields.fire_date));
    if (!next) return fail("无法计算下次触发时间");
    if (*next <= clock.local_now()) return fail("触发时间必须晚于当前时间");
    return format_timestamp(*next);
}

Result<Reminder> add_reminder(AppState& state, const Clock& clock, const ReminderFields& fields) {
    auto next = validate_reminder(clock, fields);
    if (!next) return fail(next.error());

    auto held = state.db->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;
    // The reminder is kept only when the page is also given it back.
    auto transaction = db::Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    const std::string created_at = now_timestamp(clock);
    auto insert = db::Statement::prepare(
        connection,
        "INSERT INTO reminders (title, note, kind, time_of_day, weekday, fire_date, next_fire_at, enabled, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8)");
    if (!insert) return fail(insert.error());
    if (auto bound = bind_fields(*insert, fields, *next); !bound) return fail(bound.error());
    if (auto bound = insert->bind(8, std::string_view(created_at)); !bound) return fail(bound.error());
    if (auto ran = insert->run(); !ran) return fail(ran.error());

    auto stored = db::find_reminder_by_id(connection, connection.last_insert_rowid());
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("读取失败");
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return std::move(**stored);
}

Result<Unit> update_reminder(AppState& state, const Clock& clock, std::int64_t id, const ReminderFields& fields) {
    auto next = validate_reminder(clock, fields);
    if (!next) return fail(next.error());

    auto held = state.db->lock();
    if (!held) return fail(held.error());
    auto update = db::Statement::prepare(
        **held,
        "UPDATE reminders SET title = ?1, note = ?2, kind = ?3, time_of_day = ?4, weekday = ?5,\n"
        "         fire_date = ?6, next_fire_at = ?7, enabled = 1 WHERE id = ?8");
    if (!update) return fail(update.error());
    if (auto bound = bind_fields(*update, fields, *next); !bound) return fail(bound.error());
    if (auto bound = update->bind(8, id); !bound) return fail(bound.error());
    return update->run();
}

Result<Unit> delete_reminder(AppState& state, std::int64_t id) {
    auto held = state.db->lock();
    if (!held) return fail(held.error());
    auto remove = db::prepare_bound(**held, "DELETE FROM reminders WHERE id = ?1", id);
    if (!remove) return fail(remove.error());
    return remove->run();
}

Result<std::vector<Reminder>> list_reminders(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    auto listing = db::Statement::prepare(
        **held, "SELECT " + std::string(db::kReminderColumns) + " FROM reminders ORDER BY enabled DESC, next_fire_at ASC");
    if (!listing) return fail(listing.error());
    return db::read_all_rows(*listing, db::reminder_from_row);
}

Result<Unit> set_reminder_enabled(AppState& state, const Clock& clock, std::int64_t id, bool enabled) {
    auto held = state.db->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;
    auto transaction = db::Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    if (enabled) {
        auto found = db::find_reminder_by_id(connection, id);
        if (!found) return fail(found.error());
        if (!*found) return fail("提醒不存在");
        const Reminder& reminder = **found;
        const auto next = db::compute_next_fire(clock, reminder.kind, reminder.time_of_day, reminder.weekday,
                                                as_view(reminder.fire_date));
        if (!next) return fail("无法计算下次触发时间");
        if (*next <= clock.local_now()) return fail("触发时间已过，请先编辑时间再启用");
        const std::string next_text = format_timestamp(*next);
        auto reschedule = db::prepare_bound(connection, "UPDATE reminders SET next_fire_at = ?1 WHERE id = ?2",
                                            std::string_view(next_text), id);
        if (!reschedule) return fail(reschedule.error());
        if (auto ran = reschedule->run(); !ran) return ran;
    }
    auto toggle = db::prepare_bound(connection, "UPDATE reminders SET enabled = ?1 WHERE id = ?2",
                                    std::int64_t{enabled ? 1 : 0}, id);
    if (!toggle) return fail(toggle.error());
    if (auto toggled = toggle->run(); !toggled) return toggled;
    return transaction->commit();
}

}  // namespace korvane::commands
