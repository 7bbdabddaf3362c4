#include "tasks/summary_job.hpp"

#include <functional>
#include <string>
#include <vector>

#include "openai/ai_requests.hpp"
#include "records/records_json.hpp"
#include "settings/settings.hpp"
#include "tasks/app_alert.hpp"
#include "tasks/iso_week.hpp"
#include "tasks/settings_snapshot.hpp"
#include "tasks/summary_db.hpp"
#include "tasks/summary_file.hpp"
#include "tasks/summary_text.hpp"
#include "tasks/task_db.hpp"
#include "util/utf8.hpp"

namespace korvane {

namespace {

// What makes the daily and the weekly job differ; the steps themselves are the same.
struct JobKind {
    std::string key;
    std::function<Result<std::vector<PendingEntry>>()> list_pending;
    std::function<Result<std::vector<Entry>>()> list_entries;
    // The content without an API key, and with one but no entries.
    std::function<std::string(const std::vector<Entry>&)> raw_markdown;
    std::function<std::string()> no_entries_markdown;
    // The user prompt from the settings' template and the entries' joined blocks.
    std::function<std::string(const Settings&, const std::vector<Entry>&, const openai::EntryBriefs&)> user_prompt;
    std::string_view system_prompt;
    std::function<std::filesystem::path(const Settings&)> folder;
    std::string_view missing_row_error;
    std::string_view done_heading;
    std::string done_title;
    std::string_view failed_heading;
};

std::string json_string(std::string_view text) {
    std::string out;
    json::append_string(out, text);
    return out;
}

openai::AiClient client_for(const App& app, const Settings& settings) {
    return openai::build_ai_client(settings.base_url, settings.api_key, settings.model, app.sleeper);
}

// Gives the period's still unprocessed entries their AI fields first, so that the summary sees
// titles and categories. Every failure here is dropped: the summary goes on with what there is.
void clean_pending_entries(const App& app, const Settings& settings, const JobKind& kind) {
    const auto pending = kind.list_pending();
    if (!pending || pending->empty()) return;
    const auto results = openai::clean_entries(client_for(app, settings), *pending);
    if (!results) return;
    for (const CleanResult& result : *results) (void)with_db_apply_ai_result(app, result);
}

Result<std::string> produce_content(const App& app, const Settings& settings, const JobKind& kind,
                                    const std::vector<Entry>& entries) {
    if (trim_unicode(settings.api_key).empty()) return kind.raw_markdown(entries);
    if (entries.empty()) return kind.no_entries_markdown();
    const openai::AiClient client = client_for(app, settings);
    auto briefs = openai::summarize_entries(client, entries);
    if (!briefs) return fail(briefs.error());
    return openai::chat_completion(client, kind.system_prompt, kind.user_prompt(settings, entries, *briefs));
}

// Steps 2 to 10 of the job; any error text fails it. Nothing done before a failing step is undone.
Result<Summary> produce_and_store(const App& app, const JobKind& kind) {
    const Settings settings = snapshot_settings(app);
    if (!trim_unicode(settings.api_key).empty()) clean_pending_entries(app, settings, kind);

    const auto entries = kind.list_entries();
    if (!entries) return fail(entries.error());
    auto content = produce_content(app, settings, kind, *entries);
    if (!content) return fail(content.error());

    const auto file = write_summary_file(kind.folder(settings), kind.key, *content);
    if (!file) return fail(file.error());
    if (auto stored = with_db_upsert_summary(app, kind.key, *content, path_text(*file)); !stored) {
        return fail(stored.error());
    }
    auto found = with_db_find_summary_by_date(app, kind.key);
    if (!found) return fail(found.error());
    if (!*found) return fail(std::string(kind.missing_row_error));
    return std::move(**found);
}

Result<Summary> run_job(const App& app, const JobKind& kind) {
    app.events.emit("summary-started", json_string(kind.key));
    auto summary = produce_and_store(app, kind);
    if (summary) {
        show_app_alert(app, kind.done_heading, kind.done_title, "");
        app.events.emit("summary-done", to_json(*summary));
    } else {
        show_app_alert(app, kind.failed_heading, kind.key, summary.error());
        app.events.emit("summary-failed", json_string(kind.key));
    }
    return summary;
}

}  // namespace

Result<Summary> generate_daily_summary(const App& app, std::string_view date) {
    const std::string key(date);
    return run_job(app, JobKind{
        .key = key,
        .list_pending = [&] { return with_db_list_pending_entries_of_day(app, key); },
        .list_entries = [&] { return with_db_list_entries_of_day(app, key); },
        .raw_markdown = [&](const std::vector<Entry>& entries) { return build_raw_summary_markdown(key, entries); },
        .no_entries_markdown = [&] { return no_entries_daily_markdown(key); },
        .user_prompt =
            [&](const Settings& settings, const std::vector<Entry>& entries, const openai::EntryBriefs& briefs) {
                return build_daily_prompt(settings.prompt_template, key, join_daily_entry_blocks(entries, briefs));
            },
        .system_prompt = kDailySystemPrompt,
        .folder = [&](const Settings& settings) { return daily_summary_dir(settings, app.folders); },
        .missing_row_error = "汇总写入失败",
        .done_heading = "每日汇总完成",
        .done_title = key + " 的汇总已生成",
        .failed_heading = "每日汇总生成失败",
    });
}

Result<Summary> generate_weekly_summary(const App& app, std::string_view label, std::string_view monday,
                                        std::string_view sunday) {
    const WeekRange week{std::string(label), std::string(monday), std::string(sunday)};
    return run_job(app, JobKind{
        .key = week.label,
        .list_pending = [&] { return with_db_list_pending_entries_in_range(app, week.monday, week.sunday); },
        .list_entries = [&] { return with_db_list_entries_in_range(app, week.monday, week.sunday); },
        .raw_markdown =
            [&](const std::vector<Entry>& entries) {
                return build_raw_summary_markdown(week.label + "（" + range_text(week) + "）", entries);
            },
        .no_entries_markdown = [&] { return no_entries_weekly_markdown(week.label); },
        .user_prompt =
            [&](const Settings& settings, const std::vector<Entry>& entries, const openai::EntryBriefs& briefs) {
                return build_weekly_prompt(settings.weekly_prompt_template, week,
                                           join_weekly_entry_blocks(entries, briefs));
            },
        .system_prompt = kWeeklySystemPrompt,
        .folder = [&](const Settings& settings) { return weekly_summary_dir(settings, app.folders); },
        .missing_row_error = "周汇总写入失败",
        .done_heading = "每周汇总完成",
        .done_title = week.label + " 的周报已生成",
        .failed_heading = "每周汇总生成失败",
    });
}

}  // namespace korvane
