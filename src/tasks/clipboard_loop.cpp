#include "tasks/clipboard_loop.hpp"

#include <algorithm>

#include "db/text_helpers.hpp"
#include "lib/shutdown.hpp"
#include "tasks/loop_driver.hpp"
#include "tasks/settings_snapshot.hpp"
#include "tasks/task_db.hpp"
#include "util/utf8.hpp"

namespace korvane {

namespace {
constexpr std::chrono::milliseconds kMinimumPoll{200};
}

std::chrono::milliseconds ClipboardLoop::poll_interval(const Settings& settings) {
    return std::max(settings_milliseconds(settings.poll_interval_ms), kMinimumPoll);
}

bool ClipboardLoop::per_day_dedup(const Settings& settings) { return settings.dedup_scope != "all"; }

void ClipboardLoop::run_cycle(const std::stop_token& stop) {
    bool per_day = true;
    std::chrono::milliseconds interval{};
    {
        // The interval and the de-duplication of a pass are the settings as they were when its wait began.
        const Settings settings = snapshot_settings(app_);
        interval = poll_interval(settings);
        per_day = per_day_dedup(settings);
    }
    // Where copies are read as they are made, the loop stores each one as soon as it comes.
    if (CopyFeed* feed = app_.clipboard.copy_feed()) {
        app_.sleeper.sleep_until_woken(interval, feed->wakeup());
    } else {
        app_.sleeper.sleep_for(interval);
    }
    if (stop.stop_requested()) return;
    capture(per_day);
}

void ClipboardLoop::capture(bool per_day) {
    CopyFeed* feed = app_.clipboard.copy_feed();
    if (feed == nullptr) {  // nothing is reported: read on every pass
        offer(app_.clipboard.read_text(), per_day);
        return;
    }
    CopyFeed::Taken taken = feed->take();
    // A newer copy takes the place of a text whose store failed, as it takes its place on the clipboard.
    const bool retry = retry_store_ && taken.copies.empty();
    for (const std::optional<std::string>& copy : taken.copies) offer(copy, per_day);
    // Otherwise the clipboard holds what the last copy held: reading it again could only find the
    // same text, except that a text whose store failed is offered again while it stays there.
    if (taken.read_clipboard || retry) offer(app_.clipboard.read_text(), per_day);
}

void ClipboardLoop::offer(const std::optional<std::string>& text, bool per_day) {
    retry_store_ = false;
    if (!text) return;  // busy, or no text there: nothing to say
    const std::string_view trimmed = trim_unicode(*text);
    if (trimmed.empty()) return;
    // The hash of the text alone; the per-day form is the database's business.
    std::string hash = db::content_hash(trimmed);
    if (last_hash_ == hash) return;
    // A store under way is finished before the program ends; none begins once it is ending.
    const auto pass = admit_work(app_, "clipboard capture");
    if (!pass) return;
    const auto stored = with_db_insert_entry(app_, trimmed, per_day);
    if (!stored) {
        store_warning_.failed("剪贴板入库失败: " + stored.error());
        retry_store_ = true;
        return;
    }
    store_warning_.succeeded();
    last_hash_ = std::move(hash);  // stored, or refused as a duplicate: either way it is known
}

void clipboard_loop(App app, const std::stop_token& stop) {
    ClipboardLoop loop(std::move(app));
    drive_loop("clipboard_loop", stop, loop);
}

}  // namespace korvane
