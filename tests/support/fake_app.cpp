/*
 * app_handle fills an App from the desktop's fakes, the given state and window, with request_exit
 * left null. open_test_state opens the connection and lays down the schema before it builds the
 * settings and the state around them.
 */
#include "support/fake_app.hpp"

#include <stdexcept>
#include <utility>

#include "db/connection.hpp"
#include "db/schema.hpp"
#include "settings/settings.hpp"

namespace korvane::testing {

App FakeDesktop::app_handle(std::shared_ptr<AppState> state, MainWindow* main_window) {
    return App{.state = std::move(state),
               .clock = clock,
               .sleeper = sleeper,
               .clipboard = clipboard,
               .idle_time = idle_time,
               .events = events,
               .main_window = main_window,
               .folders = folders,
               .request_exit = nullptr};
}

std::shared_ptr<AppState> open_test_state(const std::filesystem::path& folder, const Clock& clock) {
    auto opened = db::Connection::open((folder / "korvane.db").string(), clock);
    if (!opened) throw std::runtime_error(opened.error());
    // The schema is set up before the state is built, so a failure throws without leaving a
    // half-made AppState.
    if (auto ready = db::init_db(*opened); !ready) throw std::runtime_error(ready.error());
    Settings settings = default_settings();
    // Nothing listens on the discard port.
    settings.base_url = "http://127.0.0.1:9/v1";
    // The connection goes inside a Guarded, so every user reaches it through its lock, as execute
    // and first_cell do.
    return std::make_shared<AppState>(folder / "settings.json",
                                      std::make_shared<Guarded<db::Connection>>(std::move(*opened)),
                                      std::move(settings));
}

}  // namespace korvane::testing
