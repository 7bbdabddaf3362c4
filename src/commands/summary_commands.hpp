#pragma once
// The summaries view: list every stored summary, open one by its key, and have one made again.

#include <string_view>
#include <vector>

#include "lib/app.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::commands {

inline constexpr std::string_view kBadSummaryKey = "汇总日期格式应为 YYYY-MM-DD 或 YYYY-Www";

Result<Summary> get_summary(AppState& state, std::string_view key);
// Every summary, keys compared as text, largest first.
Result<std::vector<Summary>> list_summaries(AppState& state);

// Runs the summary job for an ISO-week label ("2026-W05") or a date ("2026-02-01", that very day).
// Any other key is refused before anything is sent, written or stored: the key names the summary
// file, so nothing but these two forms may reach it. Throws TaskFault when the job cannot read the
// settings (the caller's task answers with it).
Result<Summary> rerun_summary(const App& app, std::string_view key);

}  // namespace korvane::commands
