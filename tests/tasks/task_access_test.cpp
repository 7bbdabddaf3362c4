// The tasks' two doors into shared state (the settings copy and one storage step per lock), and the
// in-window alert.
#include <gtest/gtest.h>

#include "tasks/app_alert.hpp"
#include "tasks/settings_snapshot.hpp"
#include "tasks/task_db.hpp"
#include "tasks/task_fault.hpp"
#include "tasks/task_fixture.hpp"

namespace korvane::testing {
namespace {

using TaskAccess = TaskFixture;

TEST(TagsToJson, IsCompactWithRawCharactersAndOnlyTheNeededEscapes) {
    struct Case {
        std::vector<std::string> tags;
        const char* json;
    };
    for (const Case& c : {Case{{}, "[]"}, Case{{"a", "b"}, R"(["a","b"])"}, Case{{"中文"}, R"(["中文"])"},
                          Case{{"a\"b", "c\\d", "e\nf"}, R"(["a\"b","c\\d","e\nf"])"}}) {
        EXPECT_EQ(tags_to_json(c.tags), c.json);
    }
}

TEST_F(TaskAccess, ASnapshotIsACopyThatALaterSaveDoesNotChange) {
    change_settings([](Settings& s) { s.model = "before"; });
    const Settings copy = snapshot_settings(app());
    change_settings([](Settings& s) { s.model = "after"; });
    EXPECT_EQ(copy.model, "before");
}

TEST_F(TaskAccess, APoisonedSettingsLockOrAMissingStateIsAFaultOfTheTask) {
    // A missing state throws even from a storage step, whereas a poisoned database mutex (next
    // test) comes back as an error value.
    EXPECT_THROW((void)snapshot_settings(app_without_state()), TaskFault);
    EXPECT_THROW((void)with_db_list_pending_entries(app_without_state()), TaskFault);
    poison(state->settings);
    EXPECT_THROW((void)snapshot_settings(app()), TaskFault);
}

TEST_F(TaskAccess, APoisonedDatabaseMutexGivesTheFixedTextAndChangesNoRow) {
    const auto id = add_entry("kept", at(2025, 3, 10, 8));
    poison(*state->db);

    const auto inserted = with_db_insert_entry(app(), "new", true);
    const auto listed = with_db_list_pending_entries(app());
    const auto applied = with_db_apply_ai_result(app(), CleanResult{id, "c", "t", "代码", {"x"}});

    for (const std::string& error : {inserted.error(), listed.error(), applied.error()}) {
        EXPECT_EQ(error, "poisoned lock: another task failed inside");
    }
    // Looked at through a second connection, since the shared one stays locked out for good.
    auto second = db::Connection::open((dir / "korvane.db").string(), clock);
    ASSERT_TRUE(second.ok());
    auto rows = db::Statement::prepare(*second, "SELECT count(*), sum(processed) FROM entries");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(*rows->step());
    // One row means the insert of "new" never happened; a processed sum of 0 means the AI result
    // was not applied.
    EXPECT_EQ(*rows->column_int64(0), 1);
    EXPECT_EQ(*rows->column_int64(1), 0);
}

TEST_F(TaskAccess, AStorageErrorIsReportedAndLeavesTheMutexUsable) {
    execute("DROP TABLE entries");
    const auto failed = with_db_insert_entry(app(), "text", true);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("no such table"), std::string::npos) << failed.error();
    // A plain storage error must not poison the mutex: the next step still reaches the database
    // and gets its own error, not the fixed poison text.
    EXPECT_FALSE(state->db->poisoned());
    const auto listed = with_db_list_pending_entries(app());
    EXPECT_FALSE(listed.ok());
    EXPECT_NE(listed.error(), "poisoned lock: another task failed inside");
}

TEST_F(TaskAccess, StoresAClipboardTextAndItsCleanUpResult) {
    clock.set(at(2025, 3, 10, 8));
    const auto inserted = with_db_insert_entry(app(), "抓取的文本", true);
    ASSERT_TRUE(inserted.ok() && inserted->has_value());
    EXPECT_EQ(query_text("SELECT source FROM entries"), "clipboard");
    // Storing the same text again yields no id instead of an error.
    EXPECT_FALSE(with_db_insert_entry(app(), "抓取的文本", true)->has_value());  // a duplicate

    const auto pending = with_db_list_pending_entries(app());
    ASSERT_TRUE(pending.ok());
    ASSERT_EQ(pending->size(), 1u);
    ASSERT_TRUE(with_db_apply_ai_result(app(), CleanResult{**inserted, "干净", "标题", "文章", {"标签", "b"}}));
    EXPECT_EQ(query_text("SELECT tags FROM entries"), R"(["标签","b"])");
    ASSERT_TRUE(with_db_apply_ai_result(app(), CleanResult{**inserted, "干净", "标题", "文章", {}}));
    EXPECT_EQ(query_int("SELECT processed FROM entries"), 1);
}

TEST_F(TaskAccess, TwentyPendingEntriesAtMostOldestFirst) {
    // 25 entries, one minute apart from 08:00. The list returns the 20 oldest, from entry 0
    // through entry 19.
    for (int i = 0; i < 25; ++i) add_entry("entry " + std::to_string(i), at(2025, 3, 10, 8, i));
    const auto pending = with_db_list_pending_entries(app());
    ASSERT_TRUE(pending.ok());
    ASSERT_EQ(pending->size(), 20u);
    EXPECT_EQ(pending->front().raw_content, "entry 0");
    EXPECT_EQ(pending->back().raw_content, "entry 19");
}

TEST_F(TaskAccess, AnAlertBringsTheWindowForwardThenTellsThePage) {
    show_app_alert(app(), "每日汇总完成", "2025-03-09 的汇总已生成", "");
    // The window is restored, shown and focused, then the page gets the alert as JSON with the
    // heading, title and note.
    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{"window:unminimize", "window:show", "window:focus",
                                        R"(event:app-alert {"heading":"每日汇总完成","title":"2025-03-09 的汇总已生成","note":""})"}));
}

TEST_F(TaskAccess, AnAlertReachesThePageWithoutAWindowOrWhenTheWindowRefuses) {
    window.accepts = false;
    show_app_alert(app(), "任务提醒", "a \"quoted\" </script>", "line\nbreak");
    App without_window = app();
    without_window.main_window = nullptr;
    show_app_alert(without_window, "h", "t", "n");
    // A refusing window still gets all three requests and the event still goes out; without a
    // window only the event is sent. The quote and the newline are escaped, and </script> passes
    // unchanged.
    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{
                  "window:unminimize", "window:show", "window:focus",
                  R"(event:app-alert {"heading":"任务提醒","title":"a \"quoted\" </script>","note":"line\nbreak"})",
                  R"(event:app-alert {"heading":"h","title":"t","note":"n"})"}));
}

}  // namespace
}  // namespace korvane::testing
