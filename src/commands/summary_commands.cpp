/*
 * Serves the summary commands. Reads lock the shared read connection and ask the summary store,
 * and a rerun sorts the key into an ISO-week label or a calendar date and starts the matching job.
 */
#include "commands/summary_commands.hpp"

#include "db/connection.hpp"
#include "db/summary_store.hpp"
#include "tasks/iso_week.hpp"
#include "tasks/summary_job.hpp"
#include "util/local_time.hpp"

namespace korvane::commands {

Result<Summary> get_summary(AppState& state, std::string_view key) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    auto found = db::find_summary_by_date(**held, key);
    if (!found) return fail(found.error());
    // A lookup that succeeds but finds no row becomes a failure, so callers get either a summary
    // or an error, never an empty result.
    if (!*found) return fail("该日期还没有汇总");
    return std::move(**found);
}

Result<std::vector<Summary>> list_summaries(AppState& state) {
    auto held = state.reads->lock();
    if (!held) return fail(held.error());
    return db::list_summaries(**held);
}

Result<Summary> rerun_summary(const App& app, std::string_view key) {
    // The week form is tried first, and a key that fits neither form is refused before any job
    // starts.
    if (const auto week = parse_week_label(key)) {
        return generate_weekly_summary(app, key, week->monday, week->sunday);
    }
    // parse_date takes exactly "DDDD-DD-DD" naming a real calendar day.
    if (parse_date(key)) return generate_daily_summary(app, key);
    return fail(std::string(kBadSummaryKey));
}

}  // namespace korvane::commands
