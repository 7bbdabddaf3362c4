/*
 * Implements the reminder commands. Every create or rewrite first passes validate_reminder, which
 * checks the fields in a fixed order and yields the first fire time as text, and only then takes
 * the write lock of state.db. values_of turns the page's fields and that fire time into the
 * trimmed values to store. Creating inserts and reads the reminder back in one transaction.
 * Switching on recomputes the fire time from the stored reminder and stores it together with the
 * flag in one transaction. Listing uses a read connection.
 */
#include "commands/reminder_commands.hpp"

#include <utility>

#include "db/next_fire.hpp"
#include "db/reminder_store.hpp"
#include "db/transaction.hpp"
#include "util/utf8.hpp"

namespace korvane::commands {

namespace {

// The trimmed values to store; an absent note is stored as the empty text.
db::ReminderValues values_of(const ReminderFields& fields, std::string_view next_fire_at) {
    db::ReminderValues values;
    values.title = trim_unicode(fields.title);
    values.note = fields.note ? trim_unicode(*fields.note) : std::string_view();
    values.kind = fields.kind;
    values.time_of_day = fields.time_of_day;
    values.weekday = fields.weekday;
    // Stays unset when the page sent no date.
    if (fields.fire_date) values.fire_date = std::string_view(*fields.fire_date);
    values.next_fire_at = next_fire_at;
    return values;
}

// The view points into `text` and is valid only while that optional lives.
std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

Result<std::string> validate_reminder(const Clock& clock, const ReminderFields& fields) {
    if (trim_unicode(fields.title).empty()) return fail("标题不能为空");
    // The kind must be exactly one of the three names; any other text is refused before the time
    // is parsed.
    if (fields.kind != "once" && fields.kind != "daily" && fields.kind != "weekly") return fail("未知提醒类型");
    if (!parse_time_of_day(fields.time_of_day)) return fail("时间格式应为 HH:MM");
    if (fields.kind == "once") {
        if (!fields.fire_date) return fail("单次提醒需指定日期");
        if (!parse_date(*fields.fire_date)) return fail("日期格式应为 YYYY-MM-DD");
    } else if (fields.kind == "weekly") {
        // Weekdays count from 0 for Sunday to 6 for Saturday; an absent weekday is refused only
        // for weekly reminders.
        if (!fields.weekday || *fields.weekday < 0 || *fields.weekday > 6) {
            return fail("每周提醒需指定星期（0=周日 .. 6=周六）");
        }
    }
    const auto next = db::compute_next_fire(clock, fields.kind, fields.time_of_day, fields.weekday, as_view(fields.fire_date));
    if (!next) return fail("无法计算下次触发时间");
    // A fire time equal to now counts as passed, so it is refused like an earlier one.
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
    // The creation time is taken from the same clock that computed the fire time.
    auto id = db::insert_reminder(connection, values_of(fields, *next), now_timestamp(clock));
    if (!id) return fail(id.error());
    auto stored = db::find_reminder_by_id(connection, *id);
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
    return db::rewrite_reminder(**held, id, values_of(fields, *next));
}

Result<Unit> delete_reminder(AppState& state, std::int64_t id) {
    auto held = state.db->lock();
    if (!held) return fail(held.error());
    return db::delete_reminder(**held, id);
}

Result<std::vector<Reminder>> list_reminders(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    return db::list_reminders(**held);
}

Result<Unit> set_reminder_enabled(AppState& state, const Clock& clock, std::int64_t id, bool enabled) {
    auto held = state.db->lock();
    if (!held) return fail(held.error());
    db::Connection& connection = **held;
    auto transaction = db::Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    // Only switching on reads the reminder, so an unknown id fails with "提醒不存在" only in that case.
    if (enabled) {
        auto found = db::find_reminder_by_id(connection, id);
        if (!found) return fail(found.error());
        if (!*found) return fail("提醒不存在");
        const Reminder& reminder = **found;
        const auto next = db::compute_next_fire(clock, reminder.kind, reminder.time_of_day, reminder.weekday,
                                                as_view(reminder.fire_date));
        if (!next) return fail("无法计算下次触发时间");
        // A stored time that has already passed (for example a once reminder's date) is not
        // rescheduled, and the commit below is never reached.
        if (*next <= clock.local_now()) return fail("触发时间已过，请先编辑时间再启用");
        if (auto rescheduled = db::reschedule_reminder(connection, id, format_timestamp(*next)); !rescheduled) {
            // Returned as it is, since it already has the Result<Unit> type of this command.
            return rescheduled;
        }
    }
    if (auto stored = db::store_reminder_enabled(connection, id, enabled); !stored) return stored;
    // The result of the commit is the result of the command.
    return transaction->commit();
}

}  // namespace korvane::commands
