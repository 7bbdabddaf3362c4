#include "tasks/reminder_loop.hpp"

#include "db/next_fire.hpp"
#include "db/reminder_tasks.hpp"
#include "tasks/app_alert.hpp"
#include "tasks/loop_driver.hpp"
#include "tasks/task_db.hpp"

namespace korvane {

using namespace std::chrono;

namespace {

// Two ASCII digits at `pos`, at most `max`.
std::optional<int> two_digits(std::string_view text, std::size_t pos, int max) {
    const char high = text[pos];
    const char low = text[pos + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    const int value = (high - '0') * 10 + (low - '0');
    if (value > max) return std::nullopt;
    return value;
}

}  // namespace

std::optional<LocalDateTime> ReminderLoop::parse_timestamp(std::string_view text) {
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const auto date = parse_date(text.substr(0, 10));
    const auto hour = two_digits(text, 11, 23);
    const auto minute = two_digits(text, 14, 59);
    const auto second = two_digits(text, 17, 59);
    if (!date || !hour || !minute || !second) return std::nullopt;
    return LocalDateTime{sys_days{*date}} + hours{*hour} + minutes{*minute} + seconds{*second};
}

void ReminderLoop::run_cycle(const std::stop_token& stop) {
    app_.sleeper.sleep_for(kWait);
    if (stop.stop_requested()) return;
    run_pass();
}

void ReminderLoop::run_pass() {
    // One reading of the clock for the whole pass: the query and every firing share its text.
    const ZonedTime now = app_.clock.zoned_now();
    const std::string now_text = format_timestamp(now.local);
    const auto due = db::with_db_list_due_reminders(shared_connection(app_), now_text);
    if (!due) {
        // As good as nothing due; the next pass asks again. Said once, so that reminders that stopped
        // coming are not a mystery.
        listing_warning_.failed("listing due reminders failed: " + due.error());
        return;
    }
    listing_warning_.succeeded();

    for (const Reminder& reminder : *due) {
        // Real seconds, not the difference of the clock times: 02:30 on the night the clocks skip from
        // 02:00 to 03:00 is met at 03:00:20 only 20 s late. An unreadable time counts as now, so the
        // reminder still fires.
        const auto fire_at = parse_timestamp(reminder.next_fire_at);
        const seconds lateness =
            fire_at ? duration_cast<seconds>(real_time_since(*fire_at, now)) : seconds{0};  // toward zero
        std::optional<std::string> next_text;
        const std::optional<std::string_view> fire_date =
            reminder.fire_date ? std::optional<std::string_view>(*reminder.fire_date) : std::nullopt;
        if (const auto next = db::compute_next_fire(app_.clock, reminder.kind, reminder.time_of_day,
                                                    reminder.weekday, fire_date)) {
            next_text = format_timestamp(*next);
        }
        if (lateness < kMissedAfter) {
            fire(reminder, now_text, next_text);
        } else {
            pass_over(reminder, next_text);
        }
    }
}

void ReminderLoop::fire(const Reminder& reminder, std::string_view now_text,
                        const std::optional<std::string>& next_text) {
    show_app_alert(app_, "任务提醒", reminder.title, reminder.note);
    // No next time switches the reminder off: always for "once", and for a recurring reminder whose
    // next time cannot be worked out.
    std::optional<std::string_view> next;
    if (reminder.kind != "once" && next_text) next = *next_text;
    const auto marked = db::with_db_mark_reminder_fired(shared_connection(app_), reminder, now_text, next);
    if (marked) {
        fired_warning_.succeeded();
    } else {
        fired_warning_.failed("提醒触发回写失败: " + marked.error());
    }
    // Sent even when the write-back failed: the alert has been raised all the same.
    app_.events.emit("reminder-fired", std::to_string(reminder.id));
}

void ReminderLoop::pass_over(const Reminder& reminder, const std::optional<std::string>& next_text) {
    Guarded<db::Connection>& database = shared_connection(app_);
    Status updated = success();
    if (reminder.kind == "once") {
        updated = db::with_db_disable_reminder(database, reminder);
    } else if (next_text) {
        updated = db::with_db_reschedule_reminder(database, reminder, *next_text);
    } else {
        return;  // a recurring reminder without a next time stays as it is and is met again next pass
    }
    if (updated) {
        missed_warning_.succeeded();
    } else {
        missed_warning_.failed("提醒错过处理失败: " + updated.error());
    }
}

void reminder_loop(App app, const std::stop_token& stop) {
    ReminderLoop loop(std::move(app));
    drive_loop("reminder_loop", stop, loop);
}

}  // namespace korvane
