#pragma once
#include <string_view>

#include "lib/app.hpp"

namespace korvane {

// Brings window "main" forward (out of the minimised state, shown, focused) when it exists, then
// sends the page "app-alert" with {"heading","title","note"}. Never fails towards the caller: the
// window's answers are ignored and the event goes out whether or not the window could be shown.
void show_app_alert(const App& app, std::string_view heading, std::string_view title,
                    std::string_view note);

}  // namespace korvane
