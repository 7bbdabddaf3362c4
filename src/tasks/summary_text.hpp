#pragma once
// The texts of a summary: the entry blocks of the prompt, the user prompt built from the user's
// template, the system prompts, and the plain list written when no API key is set.

#include <span>
#include <string>
#include <string_view>

#include "openai/ai_requests.hpp"
#include "records/records.hpp"
#include "tasks/iso_week.hpp"

namespace korvane {

inline constexpr std::string_view kDailySystemPrompt =
    "你是「栖语匣」的每日汇总助手。严格按用户模板生成 Markdown 汇总，输出中文，不要编造条目中不存在的内容。";
inline constexpr std::string_view kWeeklySystemPrompt =
    "你是「栖语匣」的每周汇总助手。严格按用户模板生成 Markdown 周报，输出中文，不要编造条目中不存在的内容。";

// "标题：…\n分类：…\n标签：…\n摘要：…\n内容：…\n" for one entry.
std::string format_daily_entry_block(const Entry& entry, const openai::EntryBriefs& briefs);
// The daily block preceded by "日期：" and the date part of createdAt.
std::string format_weekly_entry_block(const Entry& entry, const openai::EntryBriefs& briefs);

// The blocks of all entries in order, joined with "\n".
std::string join_daily_entry_blocks(std::span<const Entry> entries, const openai::EntryBriefs& briefs);
std::string join_weekly_entry_blocks(std::span<const Entry> entries, const openai::EntryBriefs& briefs);

// The user prompt from the user's template. Placeholders are replaced in one pass each; text that
// was put in is never looked at again, so an entry that contains "{entries}" stays as written.
std::string build_daily_prompt(std::string_view template_text, std::string_view date,
                               std::string_view blocks);
std::string build_weekly_prompt(std::string_view template_text, const WeekRange& week,
                                std::string_view blocks);

// The content when no API key is set: a heading, a note and every entry's whole raw text.
std::string build_raw_summary_markdown(std::string_view heading, std::span<const Entry> entries);

// The content when the period has no entries.
std::string no_entries_daily_markdown(std::string_view date);
std::string no_entries_weekly_markdown(std::string_view label);

}  // namespace korvane
