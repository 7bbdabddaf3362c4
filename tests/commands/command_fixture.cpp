#include "commands/command_fixture.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "db/connection.hpp"
#include "db/schema.hpp"
#include "lib/data_folder.hpp"
#include "settings/settings.hpp"

namespace korvane::testing {

CommandTest::CommandTest()
    : app{.state = nullptr,
          .clock = clock,
          .sleeper = sleeper,
          .clipboard = clipboard,
          .idle_time = idle_time,
          .events = events,
          .main_window = &window,
          .folders = folders,
          .hotkey = &hotkey,
          .autostart = &autostart,
          .url_opener = &opener,
          .api_key_codec = &codec,
          .request_exit = nullptr} {
    folders.data = dir / "data";
    folders.docs = dir / "Documents";
    folders.home_dir = dir / "home";
    const auto data_folder = *app_data_folder(folders);
    std::filesystem::create_directories(data_folder);
    auto opened = db::Connection::open((data_folder / "korvane.db").string(), clock);
    if (!opened) throw std::runtime_error(opened.error());
    if (auto ready = db::init_db(*opened); !ready) throw std::runtime_error(ready.error());
    Settings settings = default_settings();
    // Nothing listens on the discard port: a chat request no test arranged for fails at once.
    settings.base_url = "http://127.0.0.1:9/v1";
    state = std::make_shared<AppState>(data_folder / "settings.json",
                                       std::make_shared<Guarded<db::Connection>>(std::move(*opened)),
                                       std::move(settings));
    app.state = state;
    dispatcher = std::make_unique<commands::CommandDispatcher>(app);
}

Answer CommandTest::call(std::string_view name, const Json& args) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        int answers = 0;
        bool ok = false;
        std::string text;
    };
    auto shared = std::make_shared<Shared>();
    Answer answer;
    answer.handled = dispatcher->dispatch(name, args, [shared](bool ok, std::string text) {
        const std::lock_guard<std::mutex> hold(shared->mutex);
        ++shared->answers;
        shared->ok = ok;
        shared->text = std::move(text);
        shared->changed.notify_all();
    });
    if (!answer.handled) {
        EXPECT_EQ(shared->answers, 0) << "an unknown command must not be answered";
        return answer;
    }
    std::unique_lock<std::mutex> hold(shared->mutex);
    answer.answered = shared->changed.wait_for(hold, std::chrono::seconds(60), [&] { return shared->answers > 0; });
    EXPECT_TRUE(answer.answered) << name << " was never answered";
    answer.ok = shared->ok;
    answer.text = shared->text;
    hold.unlock();
    // A second answer would come from the same task right after the first; let it finish first.
    EXPECT_TRUE(dispatcher->wait_for_tasks(std::chrono::seconds(60)));
    EXPECT_EQ(shared->answers, 1) << name << " was answered more than once";
    return answer;
}

Json CommandTest::ok(std::string_view name, const Json& args) {
    const Answer answer = call(name, args);
    EXPECT_TRUE(answer.handled && answer.ok) << name << " failed: " << answer.text;
    if (!answer.ok) return Json();
    return answer.value();
}

std::string CommandTest::error(std::string_view name, const Json& args) {
    const Answer answer = call(name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_FALSE(answer.ok) << name << " succeeded with " << answer.text;
    return answer.ok ? std::string("<succeeded>") : answer.text;
}

void CommandTest::change_settings(const std::function<void(Settings&)>& change) {
    auto held = state->settings.lock();
    ASSERT_TRUE(held.ok());
    change(**held);
}

Settings CommandTest::current_settings() {
    auto held = state->settings.lock();
    if (!held) throw std::runtime_error(held.error());
    return **held;
}

void CommandTest::execute(std::string_view sql) {
    auto held = state->db->lock();
    ASSERT_TRUE(held.ok());
    const auto done = db::execute_batch(**held, sql);
    ASSERT_TRUE(done.ok()) << done.error();
}

std::string CommandTest::query_text(std::string_view sql) {
    auto held = state->db->lock();
    if (!held) throw std::runtime_error(held.error());
    auto statement = db::Statement::prepare(**held, sql);
    if (!statement) throw std::runtime_error(statement.error());
    const auto row = statement->step();
    if (!row) throw std::runtime_error(row.error());
    if (!*row) return "<none>";
    if (auto number = statement->column_optional_int64(0); number.ok()) {
        return number->has_value() ? std::to_string(**number) : "<null>";
    }
    const auto value = statement->column_optional_text(0);
    if (!value) throw std::runtime_error(value.error());
    return value->value_or("<null>");
}

}  // namespace korvane::testing
