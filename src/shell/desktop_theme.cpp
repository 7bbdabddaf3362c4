#include "shell/desktop_theme.hpp"

#include <gtk/gtk.h>

namespace korvane::shell {

namespace {

constexpr const char* prefer_dark = "gtk-application-prefer-dark-theme";

}  // namespace

void DesktopTheme::follow_page(std::string_view page_theme) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    if (!desktop_choice_) {
        gboolean dark = FALSE;
        g_object_get(settings, prefer_dark, &dark, nullptr);
        desktop_choice_ = dark != FALSE;
    }
    // Under "system" the page reads this same setting (WebKit's prefers-color-scheme follows it),
    // so the page and GTK stay in step.
    const bool dark = page_theme == "system" ? *desktop_choice_ : page_theme != "light";
    g_object_set(settings, prefer_dark, dark ? TRUE : FALSE, nullptr);
}

}  // namespace korvane::shell
