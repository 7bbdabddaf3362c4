#pragma once
// What GTK draws for the page (the open list of a select, the date picker, the program's dialogs)
// takes the page's theme: the dark variant of the GTK theme under the dark page, the light one under
// the light page, and the desktop's own choice while the page follows the system.

#include <optional>
#include <string_view>

namespace korvane::shell {

class DesktopTheme {
public:
    // Main thread. `page_theme` is "light", "dark" or "system"; any other text counts as "dark",
    // as the page shows it.
    void follow_page(std::string_view page_theme);

private:
    // The desktop's own choice, read before the page first changed it: "system" goes back to it.
    std::optional<bool> desktop_choice_;
};

}  // namespace korvane::shell
