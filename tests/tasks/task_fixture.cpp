#include "tasks/task_fixture.hpp"

#include "db/entry_store.hpp"
#include "db/schema.hpp"

namespace korvane::testing {

TaskFixture::TaskFixture() {
    folders.docs = dir / "Documents";
    folders.home_dir = dir / "home";
    auto opened = db::Connection::open((dir / "korvane.db").string(), clock);
    if (!opened) throw std::runtime_error(opened.error());
    if (auto ready = db::init_db(*opened); !ready) throw std::runtime_error(ready.error());
    Settings settings = default_settings();
    // Nothing listens on the discard port: a request no test arranged for fails on this machine.
    settings.base_url = "http://127.0.0.1:9/v1";
    state = std::make_shared<AppState>(dir / "settings.json",
                                       std::make_shared<Guarded<db::Connection>>(std::move(*opened)),
                                       std::move(settings));
}

App TaskFixture::app() {
    return App{.state = state,
               .clock = clock,
               .sleeper = sleeper,
               .clipboard = clipboard,
               .idle_time = idle_time,
               .events = events,
               .main_window = &window,
               .folders = folders};
}

App TaskFixture::app_without_state() {
    App handle = app();
    handle.state.reset();
    return handle;
}

void TaskFixture::change_settings(const std::function<void(Settings&)>& change) {
    auto held = state->settings.lock();
    ASSERT_TRUE(held.ok());
    change(**held);
}

Settings TaskFixture::current_settings() {
    auto held = state->settings.lock();
    if (!held) throw std::runtime_error(held.error());
    return **held;
}

void TaskFixture::execute(std::string_view sql) {
    auto held = state->db->lock();
    ASSERT_TRUE(held.ok());
    const auto done = db::execute_batch(**held, sql);
    ASSERT_TRUE(done.ok()) << done.error();
}

std::int64_t TaskFixture::query_int(std::string_view sql) {
    auto held = state->db->lock();
    if (!held) throw std::runtime_error(held.error());
    auto statement = db::Statement::prepare(**held, sql);
    if (!statement) throw std::runtime_error(statement.error());
    const auto row = statement->step();
    if (!row) throw std::runtime_error(row.error());
    if (!*row) return 0;
    const auto value = statement->column_int64(0);
    if (!value) throw std::runtime_error(value.error());
    return *value;
}

std::string TaskFixture::query_text(std::string_view sql) {
    auto held = state->db->lock();
    if (!held) throw std::runtime_error(held.error());
    auto statement = db::Statement::prepare(**held, sql);
    if (!statement) throw std::runtime_error(statement.error());
    const auto row = statement->step();
    if (!row) throw std::runtime_error(row.error());
    if (!*row) return "<none>";
    const auto value = statement->column_optional_text(0);
    if (!value) throw std::runtime_error(value.error());
    return value->value_or("<null>");
}

std::int64_t TaskFixture::add_entry(std::string_view text, LocalDateTime at_time, std::string_view source) {
    clock.set(at_time);
    auto held = state->db->lock();
    if (!held) throw std::runtime_error(held.error());
    const auto id = db::insert_entry(**held, text, source, true);
    if (!id || !*id) throw std::runtime_error("entry not stored");
    return **id;
}

}  // namespace korvane::testing
