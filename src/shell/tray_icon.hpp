#pragma once
// The notification-area icon with the program's menu (AppIndicator; it falls back by itself to a
// legacy tray icon where no StatusNotifier host runs). Main thread only.

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "util/result.hpp"

namespace korvane::shell {

struct TrayMenuEntry {
    std::string id;     // also the name of the application action the item activates ("app.<id>")
    std::string label;  // an empty label makes a separator
};

class TrayIcon {
public:
    TrayIcon() = default;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon();

    // Builds the menu from `items` (each bound to the action "app.<id>" of `app`), writes the icon
    // picture where the indicator can load it, and shows the icon. The item whose id is
    // `secondary_item_id` also receives the icon's secondary activation (a middle click): that
    // activation runs the action "app.<secondary_action>" instead of the item's own.
    Status create(GtkApplication* app, const std::vector<TrayMenuEntry>& items, const std::string& tooltip,
                  const std::string& secondary_item_id, const std::string& secondary_action);

private:
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

}  // namespace korvane::shell
