#pragma once
// The summaries table: one stored summary and one full-text row per daily or weekly key. Every
// operation runs on a connection whose lock the caller already holds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "records/records.hpp"
#include "util/result.hpp"

namespace korvane::db {

// The select list of every statement that yields a Summary, in next_summary_row's order.
inline constexpr std::string_view kSummaryColumns = "date, content, markdown_path, status, created_at";

// Steps `statement` (which selects kSummaryColumns) once and reads the row: the Summary, none when the
// statement has finished, or an error. All five columns are required texts.
Result<std::optional<Summary>> next_summary_row(Statement& statement);

Result<std::optional<Summary>> find_summary_by_date(Connection& connection, std::string_view key);

// Every stored summary, newest key first.
Result<std::vector<Summary>> list_summaries(Connection& connection);

// Stores the summary of `key` with status "done" and the time stamp of now, replacing any earlier one,
// then replaces its full-text row.
Status upsert_summary(Connection& connection, std::string_view key, std::string_view content,
                      std::string_view markdown_path);

// A weekly key is exactly eight bytes "DDDD-WDD" of ASCII digits D; every other key counts as daily.
bool is_weekly_key(std::string_view key);

// "每周汇总 {key}" for a weekly key, "每日汇总 {key}" otherwise.
std::string summary_title(std::string_view key);

SearchHit summary_to_search_hit(const Summary& summary);

}  // namespace korvane::db
