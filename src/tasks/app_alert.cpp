#include "tasks/app_alert.hpp"

#include "json/writer.hpp"

namespace korvane {

void show_app_alert(const App& app, std::string_view heading, std::string_view title,
                    std::string_view note) {
    if (MainWindow* window = app.main_window) {
        // Each request is independent: one refused (say, the focus) must not keep back the others.
        (void)window->unminimize();
        (void)window->show();
        (void)window->focus();
    }
    json::Writer payload;
    payload.begin_object()
        .key("heading").string(heading)
        .key("title").string(title)
        .key("note").string(note)
        .end_object();
    app.events.emit("app-alert", payload.take());
}

}  // namespace korvane
