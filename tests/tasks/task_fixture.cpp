/*
 * Sets the fixture's folders under the temporary directory and opens the state on it. It gives app
 * handles with and without that state, and stores entries at a chosen local time under the
 * database lock.
 */
#include "tasks/task_fixture.hpp"

#include <stdexcept>

#include "db/entry_store.hpp"

namespace korvane::testing {

TaskFixture::TaskFixture() {
    folders.docs = dir / "Documents";
    folders.home_dir = dir / "home";
    open_state(dir.path());
}

App TaskFixture::app() { return core_app(); }

App TaskFixture::app_without_state() {
    App handle = app();
    handle.state.reset();
    return handle;
}

std::int64_t TaskFixture::add_entry(std::string_view text, LocalDateTime at_time, std::string_view source) {
    clock.set(at_time);
    auto held = state->db->lock();
    if (!held) throw std::runtime_error(held.error());
    const auto id = db::insert_entry(**held, text, source, true);
    // Both a storage error and a missing id, as for a duplicate text, end the test with an
    // exception.
    if (!id || !*id) throw std::runtime_error("entry not stored");
    return **id;
}

}  // namespace korvane::testing
