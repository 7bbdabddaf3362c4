// The texts of a summary and the ISO-week arithmetic.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "tasks/iso_week.hpp"
#include "tasks/summary_text.hpp"

namespace korvane::testing {
namespace {

// Title and cleaned text default to absent; every entry gets the same creation time.
Entry entry(std::int64_t id, std::string raw, std::optional<std::string> title = std::nullopt,
            std::optional<std::string> clean = std::nullopt) {
    Entry e;
    e.id = id;
    e.raw_content = std::move(raw);
    e.title = std::move(title);
    e.clean_content = std::move(clean);
    e.created_at = "2025-03-09 10:00:00";
    return e;
}

TEST(PreviousWeekRange, IsTheIsoWeekBeforeTheOneOfTheDate) {
    struct Case {
        LocalDateTime now;
        WeekRange week;
    };
    for (const Case& c : {
             // Monday 2025-01-06 is in W01, which began on 2024-12-30, so the week before it is
             // W01 itself. One minute earlier, on Sunday 01-05, the previous week is 2024-W52.
             // 2020 and 2026 each have a W53.
             Case{at(2025, 1, 6, 0, 15), {"2025-W01", "2024-12-30", "2025-01-05"}},
             Case{at(2025, 1, 5, 23, 59), {"2024-W52", "2024-12-23", "2024-12-29"}},
             Case{at(2025, 3, 10, 9), {"2025-W10", "2025-03-03", "2025-03-09"}},
             Case{at(2021, 1, 4), {"2020-W53", "2020-12-28", "2021-01-03"}},
             Case{at(2027, 1, 4), {"2026-W53", "2026-12-28", "2027-01-03"}},
         }) {
        EXPECT_EQ(previous_week_range(c.now), c.week) << c.week.label;
    }
}

TEST(ParseWeekLabel, AcceptsExactlyTheLabelsOfExistingWeeks) {
    struct Case {
        const char* text;
        std::optional<WeekRange> week;
    };
    for (const Case& c : {
             Case{"2026-W53", WeekRange{"2026-W53", "2026-12-28", "2027-01-03"}},
             Case{"2025-W01", WeekRange{"2025-W01", "2024-12-30", "2025-01-05"}},
             Case{"2020-W53", WeekRange{"2020-W53", "2020-12-28", "2021-01-03"}},
             Case{"2025-W53", std::nullopt},
             Case{"2026-W00", std::nullopt},
             Case{"2026-w05", std::nullopt},
             Case{"2026-W5", std::nullopt},
             Case{"2026-W053", std::nullopt},
             Case{"2026_W05", std::nullopt},
             Case{"２026-W05", std::nullopt},
             Case{"2026-W5a", std::nullopt},
         }) {
        EXPECT_EQ(parse_week_label(c.text), c.week) << c.text;
    }
}

TEST(EntryBlock, FillsEachLineByItsRule) {
    // 30 CJK characters and an X: the title keeps the first 30 characters, counted as characters
    // and not bytes, and adds "…". The content is kept whole, being under 400.
    const std::string thirty_one = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十X";
    struct Case {
        const char* name;
        Entry entry;
        const char* block;
    };
    Entry classified = entry(7, "raw", "标题", "clean");
    classified.category = "";
    classified.tags = R"(["a"])";
    const std::string five_hundred(500, 'c');
    const std::vector<Case> cases = {
        {"title empty: the raw text's first 30 characters",
         entry(1, thirty_one, ""),
         "标题：一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十…\n分类：其他\n标签：[]\n摘要：一句话\n"
         "内容：一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十X\n"},
        {"stored title, empty category kept, brief missing", classified,
         "标题：标题\n分类：\n标签：[\"a\"]\n摘要：\n内容：clean\n"},
        {"blank title kept", entry(1, "raw", "   ", ""), "标题：   \n分类：其他\n标签：[]\n摘要：一句话\n内容：raw\n"},
        {"clean text cut to 400", entry(1, "raw", "t", five_hundred),
         nullptr},
    };
    const openai::EntryBriefs briefs{{1, "一句话"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string block = format_daily_entry_block(c.entry, briefs);
        if (c.block) {
            EXPECT_EQ(block, c.block);
        } else {
            EXPECT_EQ(block, "标题：t\n分类：其他\n标签：[]\n摘要：一句话\n内容：" + std::string(400, 'c') + "…\n");
        }
    }
}

TEST(EntryBlock, TheWeeklyBlockLeadsWithTheDatePartOfTheTimeStamp) {
    struct Case {
        const char* created_at;
        const char* date_line;
    };
    for (const Case& c : {Case{"2025-03-09 10:00:00", "日期：2025-03-09\n"}, Case{"2025-03-09", "日期：2025-03-09\n"},
                          Case{"short", "日期：short\n"}, Case{"2025-03-0中 x", "日期：2025-03-0中 x\n"},
                          Case{"2025-03-09中", "日期：2025-03-09\n"}}) {
        Entry e = entry(1, "raw", "t");
        e.created_at = c.created_at;
        EXPECT_EQ(format_weekly_entry_block(e, {}), std::string(c.date_line) + format_daily_entry_block(e, {}))
            << c.created_at;
    }
}

TEST(SummaryPrompt, ReplacesPlaceholdersOnceEachOrWrapsATemplateWithoutThem) {
    struct Case {
        const char* template_text;
        const char* prompt;
    };
    const std::string blocks = "标题：{entries} {date}\n";
    for (const Case& c : {
             // Every occurrence is replaced. The inserted blocks are not searched again, so their
             // own {entries} and {date} survive. A template with no placeholder, or only a
             // wrong-case one, is wrapped: a date line and the entries are added after two
             // newlines.
             Case{"{date} / {date}", "2025-03-09 / 2025-03-09"},
             Case{"日报 {date}\n{entries}{entries}", "日报 2025-03-09\n标题：{entries} {date}\n标题：{entries} {date}\n"},
             Case{"写一份汇总", "写一份汇总\n\n日期：2025-03-09\n当日条目：\n标题：{entries} {date}\n"},
             Case{"", "\n\n日期：2025-03-09\n当日条目：\n标题：{entries} {date}\n"},
             Case{"{DATE}", "{DATE}\n\n日期：2025-03-09\n当日条目：\n标题：{entries} {date}\n"},
         }) {
        EXPECT_EQ(build_daily_prompt(c.template_text, "2025-03-09", blocks), c.prompt) << c.template_text;
    }
    const WeekRange week{"2025-W10", "2025-03-03", "2025-03-09"};
    for (const Case& c : {
             Case{"{week} {range}: {entries}", "2025-W10 2025-03-03 ~ 2025-03-09: 标题：{entries} {date}\n"},
             Case{"{range} only", "{range} only\n\n周次：2025-W10（2025-03-03 ~ 2025-03-09）\n本周条目：\n标题：{entries} {date}\n"},
             Case{"{entries}", "标题：{entries} {date}\n"},
         }) {
        EXPECT_EQ(build_weekly_prompt(c.template_text, week, blocks), c.prompt) << c.template_text;
    }
}

TEST(RawSummary, ListsEveryEntryWholeUnderItsTitle) {
    const std::string long_raw(3500, 'x');
    const std::vector<Entry> entries = {entry(1, "第一条\n第二行", "我的标题"), entry(2, long_raw, "")};
    EXPECT_EQ(build_raw_summary_markdown("2025-03-09", entries),
              "# 2025-03-09 汇总\n\n> 未配置 API Key，以下为原始条目列表。\n"
              "\n## 我的标题\n\n第一条\n第二行\n"
              "\n## " + std::string(30, 'x') + "…\n\n" + long_raw + "\n");
    // With no entries, only the heading and the note remain.
    EXPECT_EQ(build_raw_summary_markdown("2025-W10（2025-03-03 ~ 2025-03-09）", {}),
              "# 2025-W10（2025-03-03 ~ 2025-03-09） 汇总\n\n> 未配置 API Key，以下为原始条目列表。\n");
}

}  // namespace
}  // namespace korvane::testing
