/*
 * Tests the daily and weekly summary jobs against FakeChatService. The fixture sets a key, the
 * fake's URL, both prompt templates, a default reply maker and the clock. Each test checks the
 * returned Summary, the markdown file, the summaries row, the requests sent and the journal. A run
 * is expected to clean pending entries, ask for one-line briefs, then ask for the summary, write
 * the file whole, store the row, and announce it with summary-started, window calls, an alert and
 * summary-done or summary-failed. Without a key or without entries, fixed text is written and no
 * request is made.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "openai/ai_prompts.hpp"
#include "support/fake_chat_service.hpp"
#include "tasks/chat_replies.hpp"
#include "tasks/summary_job.hpp"
#include "tasks/summary_text.hpp"
#include "tasks/task_fixture.hpp"
#include "json/writer.hpp"
#include "util/atomic_file.hpp"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Answers each of the three kinds of request the job makes: clean-up, one-line briefs, the summary.
FakeChatService::ReplyMaker summary_service(std::string summary_reply) {
    // Requests are told apart by system prompt, and summary_reply is captured by value because the
    // maker outlives this call.
    return [summary_reply](const RecordedRequest& request) {
        const std::string system = system_text_of(request);
        if (system == openai::kCleanUpPrompt) return clean_up_replies()(request);
        if (system == openai::kBriefPrompt) {
            nlohmann::ordered_json briefs = nlohmann::ordered_json::object();
            // Each brief is keyed by the id as a string, taken from the user text's JSON array, so
            // id 3 gets the fixed prefix followed by 3.
            for (const auto& item : nlohmann::json::parse(user_text_of(request))) {
                briefs[std::to_string(item.at("id").get<std::int64_t>())] = "要点" + std::to_string(item.at("id").get<std::int64_t>());
            }
            return chat_reply(briefs.dump());
        }
        return chat_reply(summary_reply);
    };
}

class SummaryJob : public TaskFixture {
protected:
    // The templates use {date}, {entries}, {week} and {range}, which the job fills in.
    SummaryJob() {
        change_settings([&](Settings& s) {
            s.api_key = "sk-test";
            s.base_url = service.base_url();
            s.prompt_template = "日报 {date}\n{entries}";
            s.weekly_prompt_template = "周报 {week} {range}\n{entries}";
        });
        service.set_default_reply(summary_service("# 汇总\n\n今天写了代码。\n"));
        clock.set(at(2025, 3, 10, 0, 15, 30));
    }

    // An unreadable file yields its error in angle brackets, which then shows up in the failed
    // comparison.
    std::string file_text(const fs::path& path) {
        auto text = read_whole_file(path);
        return text ? *text : "<" + text.error() + ">";
    }

    FakeChatService service;
};

// The entry from the 8th lies outside the day, and only the pending entry on the 9th needs
// cleaning.
TEST_F(SummaryJob, ADailySummaryIsCleanedSummarisedWrittenStoredAndAnnounced) {
    const auto done = add_entry("已整理的条目", at(2025, 3, 9, 9));
    execute("UPDATE entries SET processed = 1, title = '旧标题', category = '文章', tags = '[\"x\"]'");
    const auto pending = add_entry("待整理的条目", at(2025, 3, 9, 10));
    add_entry("another day", at(2025, 3, 8, 10));
    clock.set(at(2025, 3, 10, 0, 15, 30));
    // A marker that separates earlier journal lines from the job's own.
    journal.add("start");

    const auto summary = generate_daily_summary(app(), "2025-03-09");

    ASSERT_TRUE(summary.ok()) << summary.error();
    // With no markdown_dir set, files go under Documents/Korvane/daily in the fixture directory.
    const fs::path file = dir / "Documents" / "Korvane" / "daily" / "2025-03-09.md";
    EXPECT_EQ(file_text(file), "# 汇总\n\n今天写了代码。\n");
    EXPECT_EQ(*summary, (Summary{"2025-03-09", "# 汇总\n\n今天写了代码。\n", file.string(), "done", "2025-03-10 00:15:30"}));
    EXPECT_EQ(query_text("SELECT content FROM summaries WHERE date = '2025-03-09'"), "# 汇总\n\n今天写了代码。\n");

    // Only the day's pending entry is cleaned; the summary sees its new title.
    const auto requests = service.requests();
    // The requests are clean-up, then briefs, then the summary.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(user_text_of(requests[0]), R"([{"id":)" + std::to_string(pending) + R"(,"text":"待整理的条目"}])");
    EXPECT_EQ(system_text_of(requests[2]), kDailySystemPrompt);
    const std::string p = std::to_string(pending);
    // Each entry becomes a block of title, category, tags, brief and content. Blocks are separated
    // by a blank line, and the pending one carries the values from clean_up_replies.
    EXPECT_EQ(user_text_of(requests[2]),
              "日报 2025-03-09\n"
              "标题：旧标题\n分类：文章\n标签：[\"x\"]\n摘要：要点" + std::to_string(done) + "\n内容：已整理的条目\n"
              "\n标题：标题" + p + "\n分类：代码\n标签：[\"标签\",\"t" + p + "\"]\n摘要：要点" + p +
              "\n内容：整理：待整理的条目\n");

    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{
                  "start", R"(event:summary-started "2025-03-09")", "window:unminimize", "window:show", "window:focus",
                  R"(event:app-alert {"heading":"每日汇总完成","title":"2025-03-09 的汇总已生成","note":""})",
                  R"(event:summary-done {"date":"2025-03-09","content":"# 汇总\n\n今天写了代码。\n","markdownPath":")" +
                      file.string() + R"(","status":"done","createdAt":"2025-03-10 00:15:30"})"}));
    // The file went in whole: no temporary sibling is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// Monday 00:00:00 and Sunday 23:59:59 are both inside, and the next Monday is out.
TEST_F(SummaryJob, AWeeklySummaryCoversMondayToSundayAndGoesToTheWeeklyFolder) {
    const auto monday = add_entry("周一", at(2025, 3, 3, 0, 0, 0));
    const auto sunday = add_entry("周日", at(2025, 3, 9, 23, 59, 59));
    add_entry("next week", at(2025, 3, 10, 0, 0, 0));
    execute("UPDATE entries SET processed = 1, title = 'T'");
    clock.set(at(2025, 3, 10, 0, 15));
    service.set_default_reply(summary_service("# 周报\n"));

    const auto summary = generate_weekly_summary(app(), "2025-W10", "2025-03-03", "2025-03-09");

    ASSERT_TRUE(summary.ok()) << summary.error();
    const fs::path file = dir / "Documents" / "Korvane" / "weekly" / "2025-W10.md";
    EXPECT_EQ(file_text(file), "# 周报\n");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);  // nothing pending: briefs and the summary only
    EXPECT_EQ(system_text_of(requests[1]), kWeeklySystemPrompt);
    // {range} becomes "start ~ end", and each weekly block starts with its date. Entries without a
    // category or tags show the defaults.
    EXPECT_EQ(user_text_of(requests[1]),
              "周报 2025-W10 2025-03-03 ~ 2025-03-09\n"
              "日期：2025-03-03\n标题：T\n分类：其他\n标签：[]\n摘要：要点" + std::to_string(monday) + "\n内容：周一\n"
              "\n日期：2025-03-09\n标题：T\n分类：其他\n标签：[]\n摘要：要点" + std::to_string(sunday) + "\n内容：周日\n");
    const auto lines = journal.lines();
    // The six lines are started, three window calls, the alert and done.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], R"(event:summary-started "2025-W10")");
    EXPECT_EQ(lines[4], R"(event:app-alert {"heading":"每周汇总完成","title":"2025-W10 的周报已生成","note":""})");
    EXPECT_EQ(lines[5].rfind(R"(event:summary-done {"date":"2025-W10")", 0), 0u);
}

TEST_F(SummaryJob, WithoutAKeyTheRawListIsWrittenAndNothingIsSent) {
    // A key of only whitespace counts as missing.
    change_settings([](Settings& s) { s.api_key = " \t"; });
    add_entry("第一条", at(2025, 3, 9, 9));
    add_entry("second", at(2025, 3, 9, 10));
    ASSERT_TRUE(generate_daily_summary(app(), "2025-03-09").ok());
    ASSERT_TRUE(generate_weekly_summary(app(), "2025-W10", "2025-03-03", "2025-03-09").ok());
    // A day with no entries gets only the notice line under its heading.
    ASSERT_TRUE(generate_daily_summary(app(), "2025-03-01").ok());

    EXPECT_EQ(service.request_count(), 0u);
    const std::string list = "> 未配置 API Key，以下为原始条目列表。\n\n## 第一条\n\n第一条\n\n## second\n\nsecond\n";
    EXPECT_EQ(file_text(dir / "Documents/Korvane/daily/2025-03-09.md"), "# 2025-03-09 汇总\n\n" + list);
    EXPECT_EQ(file_text(dir / "Documents/Korvane/weekly/2025-W10.md"),
              "# 2025-W10（2025-03-03 ~ 2025-03-09） 汇总\n\n" + list);
    EXPECT_EQ(file_text(dir / "Documents/Korvane/daily/2025-03-01.md"),
              "# 2025-03-01 汇总\n\n> 未配置 API Key，以下为原始条目列表。\n");
}

TEST_F(SummaryJob, AKeyAndNoEntriesGiveTheNoEntriesTextWithoutARequest) {
    // The surrounding spaces are trimmed, and the files land directly in md with no daily or
    // weekly folder.
    change_settings([&](Settings& s) { s.markdown_dir = "  " + (dir / "md").string() + " "; });
    ASSERT_TRUE(generate_daily_summary(app(), "2026-12-13").ok());
    // A week that crosses the year end keeps its ISO name.
    ASSERT_TRUE(generate_weekly_summary(app(), "2026-W53", "2026-12-28", "2027-01-03").ok());
    EXPECT_EQ(service.request_count(), 0u);
    EXPECT_EQ(file_text(dir / "md" / "2026-12-13.md"), "# 2026-12-13 汇总\n\n（当天没有记录）\n");
    EXPECT_EQ(file_text(dir / "md" / "2026-W53.md"), "# 2026-W53 周汇总\n\n（本周没有记录）\n");
    EXPECT_EQ(query_int("SELECT count(*) FROM summaries"), 2);
}

TEST_F(SummaryJob, ASecondRunReplacesTheFileAndTheRow) {
    add_entry("text", at(2025, 3, 9, 9));
    clock.set(at(2025, 3, 10, 0, 15));
    ASSERT_TRUE(generate_daily_summary(app(), "2025-03-09").ok());
    service.set_default_reply(summary_service("短"));
    clock.set(at(2025, 3, 10, 8, 0));
    const auto again = generate_daily_summary(app(), "2025-03-09");
    ASSERT_TRUE(again.ok());
    // created_at comes from the second run's clock, and the row count stays 1.
    EXPECT_EQ(again->created_at, "2025-03-10 08:00:00");
    EXPECT_EQ(file_text(dir / "Documents/Korvane/daily/2025-03-09.md"), "短");
    EXPECT_EQ(query_int("SELECT count(*) FROM summaries"), 1);
}

// Runs the daily job for 2025-03-09 expecting a failure whose text starts with `error_start`, and
// checks how it was announced: the failure alert with the error as its note, then "summary-failed".
void expect_daily_failure(const App& app, const Journal& journal, std::string_view error_start) {
    const auto result = generate_daily_summary(app, "2025-03-09");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(error_start, 0), 0u) << result.error();
    std::string note;
    // append_string quotes and escapes the error as the alert payload does.
    json::append_string(note, result.error());
    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{R"(event:summary-started "2025-03-09")", "window:unminimize", "window:show",
                                        "window:focus",
                                        R"(event:app-alert {"heading":"每日汇总生成失败","title":"2025-03-09","note":)" +
                                            note + "}",
                                        R"(event:summary-failed "2025-03-09")"}));
}

TEST_F(SummaryJob, AServiceFailureFailsTheJob) {
    add_entry("text", at(2025, 3, 9, 9));
    execute("UPDATE entries SET processed = 1");
    // The next request answers HTTP 401. With the entry processed, that request is the brief
    // request.
    service.enqueue(error_reply(401, "no"));
    expect_daily_failure(app(), journal, "HTTP 401 Unauthorized: no");
    EXPECT_EQ(query_int("SELECT count(*) FROM summaries"), 0);
}

TEST_F(SummaryJob, AFolderThatCannotBeMadeFailsTheJobWithTheSystemsText) {
    // A plain file named blocker stops blocker/md from being made as a directory.
    ASSERT_TRUE(replace_file_atomically(dir / "blocker", dir / "blocker.tmp", "x"));
    change_settings([&](Settings& s) { s.markdown_dir = (dir / "blocker" / "md").string(); });
    expect_daily_failure(app(), journal, "Not a directory (os error 20)");
}

TEST_F(SummaryJob, UnreadableEntriesFailTheJob) {
    // Renaming the table makes reading entries fail with SQLite's own text.
    execute("ALTER TABLE entries RENAME TO gone");
    expect_daily_failure(app(), journal, "no such table: entries");
}

// The triggers block both inserting and updating summaries. The new file is already written when
// the store fails, so it stays, and the old row remains.
TEST_F(SummaryJob, AStoreFailureAfterTheFileWasWrittenKeepsTheFileAndTheOldRow) {
    ASSERT_TRUE(generate_daily_summary(app(), "2025-03-09").ok());
    const std::string old_row = query_text("SELECT created_at || content FROM summaries");
    execute("CREATE TRIGGER no_insert BEFORE INSERT ON summaries BEGIN SELECT RAISE(ABORT, 'summaries are locked'); END;"
            "CREATE TRIGGER no_update BEFORE UPDATE ON summaries BEGIN SELECT RAISE(ABORT, 'summaries are locked'); END;");
    add_entry("new text", at(2025, 3, 9, 9));
    execute("UPDATE entries SET processed = 1");
    clock.set(at(2025, 3, 10, 1, 0));
    service.set_default_reply(summary_service("新内容"));
    const auto journal_before = journal.lines().size();

    const auto result = generate_daily_summary(app(), "2025-03-09");

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "summaries are locked");
    EXPECT_EQ(file_text(dir / "Documents/Korvane/daily/2025-03-09.md"), "新内容");
    EXPECT_EQ(query_text("SELECT created_at || content FROM summaries"), old_row);
    const auto lines = journal.lines();
    // Six new lines, with the failure alert at offset 4 after the started event and window calls.
    ASSERT_EQ(lines.size(), journal_before + 6);
    EXPECT_EQ(lines[journal_before + 4].rfind(R"(event:app-alert {"heading":"每日汇总生成失败")", 0), 0u);
    EXPECT_EQ(lines.back(), R"(event:summary-failed "2025-03-09")");
}

}  // namespace
}  // namespace korvane::testing
