/*
 * Implements the fixture's helpers over the shared `state`: open_state builds it on disk, core_app
 * wraps it with the fakes, and the settings and SQL helpers each hold the matching lock only for
 * the one call. The SQL reads share first_cell, which prepares, steps once and reads column 0, so
 * query_int and query_text differ only in how the cell is read and what an empty result gives.
 * Every helper but open_state dereferences `state`, so it must run first.
 */
#include "support/app_fixture.hpp"

#include "db/connection.hpp"
#include "support/fake_app.hpp"

namespace korvane::testing {

namespace {

// Steps `sql` once under the database lock and reads the first row's first column with `read_cell`;
// `no_row` is the answer when there is no row. A failure throws, which fails the test that asked.
template <class Value, class ReadCell>
Value first_cell(AppState& state, std::string_view sql, Value no_row, ReadCell read_cell) {
    auto held = state.db->lock();
    if (!held) throw std::runtime_error(held.error());
    auto statement = db::Statement::prepare(**held, sql);
    if (!statement) throw std::runtime_error(statement.error());
    const auto row = statement->step();
    if (!row) throw std::runtime_error(row.error());
    if (!*row) return no_row;
    return read_cell(*statement);
}

}  // namespace

void AppFixture::open_state(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    state = open_test_state(folder, clock);
}

App AppFixture::core_app() { return app_handle(state, &window); }

void AppFixture::change_settings(const std::function<void(Settings&)>& change) {
    auto held = state->settings.lock();
    // ASSERT_TRUE returns from this void function on failure, so `change` never runs without the
    // lock.
    ASSERT_TRUE(held.ok());
    change(**held);
}

Settings AppFixture::current_settings() {
    auto held = state->settings.lock();
    // A function returning a value cannot use ASSERT_TRUE, so a failed lock throws instead.
    if (!held) throw std::runtime_error(held.error());
    return **held;
}

void AppFixture::execute(std::string_view sql) {
    auto held = state->db->lock();
    ASSERT_TRUE(held.ok());
    const auto done = db::execute_batch(**held, sql);
    ASSERT_TRUE(done.ok()) << done.error();
}

std::int64_t AppFixture::query_int(std::string_view sql) {
    return first_cell(*state, sql, std::int64_t{0}, [](const db::Statement& statement) {
        const auto value = statement.column_int64(0);
        if (!value) throw std::runtime_error(value.error());
        return *value;
    });
}

std::string AppFixture::query_text(std::string_view sql) {
    return first_cell(*state, sql, std::string("<none>"), [](const db::Statement& statement) {
        // A cell that reads as an integer is shown as its digits, e.g. 42 gives "42"; text is read
        // only when the integer read fails.
        if (auto number = statement.column_optional_int64(0); number.ok()) {
            return number->has_value() ? std::to_string(**number) : std::string("<null>");
        }
        const auto value = statement.column_optional_text(0);
        if (!value) throw std::runtime_error(value.error());
        return value->value_or("<null>");
    });
}

}  // namespace korvane::testing
