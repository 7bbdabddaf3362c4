/*
 * Turns entries into summary texts. Each entry becomes a labelled block, and join_blocks puts a
 * day's or a week's blocks in order. build_daily_prompt or build_weekly_prompt then sets the
 * blocks into the user's template, by placeholders or, when the template has none, under appended
 * fixed labels. A weekly block is the daily block below a date line.
 */
#include "tasks/summary_text.hpp"

#include "db/text_helpers.hpp"

namespace korvane {

using db::truncate_chars;

namespace {

// The title an entry is shown under: its own when it has a non-empty one (kept as written, blanks
// included), else the start of its raw text.
std::string display_title(const Entry& entry) {
    if (entry.title && !entry.title->empty()) return *entry.title;
    return truncate_chars(entry.raw_content, 30);
}

// An entry with no brief gives an empty string, so its block still has the brief line, left blank.
std::string brief_of(const Entry& entry, const openai::EntryBriefs& briefs) {
    const auto found = briefs.find(entry.id);
    return found == briefs.end() ? std::string() : found->second;
}

// The "YYYY-MM-DD" part of a time stamp: its first 10 bytes, unless that would split a character.
std::string_view date_part(std::string_view created_at) {
    // Byte 10 with top bits 10 is a UTF-8 continuation byte, so the whole stamp is kept; a 19-byte
    // stamp with a space at byte 10 gives its first 10 bytes.
    if (created_at.size() <= 10) return created_at;
    const auto byte = static_cast<unsigned char>(created_at[10]);
    if ((byte & 0xC0) == 0x80) return created_at;
    return created_at.substr(0, 10);
}

// Replaces every `placeholder` in `text`, scanning on after each inserted value.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    // Each search resumes where the last match ended in the original text, never in `out`, so an
    // inserted value is never scanned; with no match the final append copies the whole text.
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, from)) {
        out.append(text.substr(from, at - from));
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <class FormatBlock>
std::string join_blocks(std::span<const Entry> entries, const openai::EntryBriefs& briefs, FormatBlock format) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each block already ends in a newline, so this leaves one blank line between blocks and
        // none after the last.
        if (i > 0) out += '\n';
        out += format(entries[i], briefs);
    }
    return out;
}

}  // namespace

std::string format_daily_entry_block(const Entry& entry, const openai::EntryBriefs& briefs) {
    // Cleaned content is used only when present and non-empty; either is cut to 400 by
    // truncate_chars, and a missing category or tag list takes a fixed default.
    const std::string& content =
        entry.clean_content && !entry.clean_content->empty() ? *entry.clean_content : entry.raw_content;
    std::string out;
    out += "标题：" + display_title(entry) + "\n";
    out += "分类：" + entry.category.value_or("其他") + "\n";
    out += "标签：" + entry.tags.value_or("[]") + "\n";
    out += "摘要：" + brief_of(entry, briefs) + "\n";
    out += "内容：" + truncate_chars(content, 400) + "\n";
    return out;
}

std::string format_weekly_entry_block(const Entry& entry, const openai::EntryBriefs& briefs) {
    std::string out = "日期：";
    out += date_part(entry.created_at);
    out += '\n';
    out += format_daily_entry_block(entry, briefs);
    return out;
}

std::string join_daily_entry_blocks(std::span<const Entry> entries, const openai::EntryBriefs& briefs) {
    return join_blocks(entries, briefs, format_daily_entry_block);
}

std::string join_weekly_entry_blocks(std::span<const Entry> entries, const openai::EntryBriefs& briefs) {
    return join_blocks(entries, briefs, format_weekly_entry_block);
}

std::string build_daily_prompt(std::string_view template_text, std::string_view date,
                               std::string_view blocks) {
    // Either placeholder switches to replacing; {date} is filled before {entries}, so the blocks
    // go in last and are never scanned.
    if (contains(template_text, "{date}") || contains(template_text, "{entries}")) {
        return replace_all(replace_all(template_text, "{date}", date), "{entries}", blocks);
    }
    std::string out(template_text);
    out += "\n\n日期：";
    out += date;
    out += "\n当日条目：\n";
    out += blocks;
    return out;
}

std::string build_weekly_prompt(std::string_view template_text, const WeekRange& week,
                                std::string_view blocks) {
    const std::string range = range_text(week);
    // {range} alone does not switch to replacing: a template with only {range} takes the appended
    // form and keeps the placeholder as written.
    if (contains(template_text, "{week}") || contains(template_text, "{entries}")) {
        return replace_all(replace_all(replace_all(template_text, "{week}", week.label), "{range}", range),
                           "{entries}", blocks);
    }
    std::string out(template_text);
    out += "\n\n周次：" + week.label + "（" + range + "）\n本周条目：\n";
    out += blocks;
    return out;
}

std::string build_raw_summary_markdown(std::string_view heading, std::span<const Entry> entries) {
    std::string out = "# ";
    out += heading;
    out += " 汇总\n\n> 未配置 API Key，以下为原始条目列表。\n";
    for (const Entry& entry : entries) {
        // Unlike the prompt blocks, the raw text here is neither cleaned nor truncated.
        out += "\n## " + display_title(entry) + "\n\n" + entry.raw_content + "\n";
    }
    return out;
}

std::string no_entries_daily_markdown(std::string_view date) {
    return "# " + std::string(date) + " 汇总\n\n（当天没有记录）\n";
}

std::string no_entries_weekly_markdown(std::string_view label) {
    return "# " + std::string(label) + " 周汇总\n\n（本周没有记录）\n";
}

}  // namespace korvane
