#include "shell/tray_icon.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app_identity.hpp"
#include "shell/embedded_assets.hpp"
#include "util/atomic_file.hpp"
#include "shell/glib_handles.hpp"
#include "shell/main_thread.hpp"
#include "util/log.hpp"
#include "util/os_error.hpp"

namespace korvane::shell {

namespace {

constexpr const char* icon_name = "korvane-tray";
constexpr const char* theme_icon_name = "accessories-text-editor";

std::string_view nullable_text(const char* text) { return text != nullptr ? text : ""; }

struct SecondaryTarget {
    GtkApplication* app;
    std::string action;
};

// The indicator loads its picture by name from a folder. The embedded picture goes to the user's
// runtime folder (private, emptied at log-out), else to the cache folder; where neither can be
// written, the icon theme's picture stands in: a missing picture is no reason not to start.
std::optional<std::filesystem::path> write_icon_picture(std::string_view picture) {
    std::string failures;
    for (const char* base : {g_get_user_runtime_dir(), g_get_user_cache_dir()}) {
        const std::filesystem::path folder = std::filesystem::path(base) / kAppIdentifier / "icons";
        const std::filesystem::path file = folder / (std::string(icon_name) + ".png");
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!ec) {
            Status written = replace_file_atomically(file, file.string() + ".tmp", picture, 0644);
            if (written) return folder;
            failures += "; " + folder.string() + ": " + written.error();
        } else {
            failures += "; " + folder.string() + ": " + os_error_text(ec);
        }
    }
    log_target("korvane_shell")->warn("the tray shows the theme's icon: cannot write its picture{}", failures);
    return std::nullopt;
}

constexpr const char* secondary_target_key = "korvane-secondary-target";

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the legacy tray has only GtkStatusIcon and its menu placement

void pop_up_menu(GtkStatusIcon* icon, guint button, guint32 time, AppIndicator* indicator) {
    if (GtkMenu* menu = app_indicator_get_menu(indicator)) {
        gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
    }
}

// A left click opens the menu, as the indicator's own legacy icon does; a right click too.
void open_menu_on_activate(GtkStatusIcon* icon, gpointer indicator) {
    pop_up_menu(icon, 1, gtk_get_current_event_time(), APP_INDICATOR(indicator));
}

void open_menu_on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer indicator) {
    pop_up_menu(icon, button, time, APP_INDICATOR(indicator));
}

gboolean run_secondary_on_middle_click(GtkStatusIcon*, GdkEventButton* event, gpointer indicator) {
    if (event->button != 2) return FALSE;
    const auto* target = static_cast<SecondaryTarget*>(g_object_get_data(G_OBJECT(indicator), secondary_target_key));
    if (target == nullptr) return FALSE;
    log_target("korvane_shell")->debug("the legacy tray icon's middle click");
    g_action_group_activate_action(G_ACTION_GROUP(target->app), target->action.c_str(), nullptr);
    return TRUE;
}

// The legacy (XEmbed) tray icon, where no StatusNotifier host runs. The indicator's own falls short
// twice: its middle click handler reads the icon as a widget, which it is not (a Gtk-CRITICAL on
// every click, and nothing done), and it names the icon once shown, which GTK does by taking the
// icon's window down and making it again, and which leaves the window's update count off (a
// Gdk-CRITICAL at start-up, most times). This one is never named (the tray sees the program's own
// name) nor hidden after it is made, and takes the middle click itself. The picture, the title and
// the menu are the indicator's; its status does not change after start-up. The indicator's
// unfallback, should a host appear later, hides and drops it as it would its own.
GtkStatusIcon* make_legacy_icon(AppIndicator* indicator) {
    GtkStatusIcon* icon = gtk_status_icon_new();
    gtk_status_icon_set_title(icon, app_indicator_get_title(indicator));
    const char* picture = app_indicator_get_icon(indicator);
    if (const char* folder = app_indicator_get_icon_theme_path(indicator)) {
        const std::string file = (std::filesystem::path(folder) / (std::string(picture) + ".png")).string();
        gtk_status_icon_set_from_file(icon, file.c_str());
    } else {
        gtk_status_icon_set_from_icon_name(icon, picture);
    }
    g_signal_connect(icon, "activate", G_CALLBACK(open_menu_on_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(open_menu_on_popup), indicator);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(run_secondary_on_middle_click), indicator);
    return icon;
}

G_GNUC_END_IGNORE_DEPRECATIONS

// The indicator with make_legacy_icon as its fallback.
struct KorvaneIndicator {
    AppIndicator parent;
};
struct KorvaneIndicatorClass {
    AppIndicatorClass parent_class;
};
G_DEFINE_TYPE(KorvaneIndicator, korvane_indicator, APP_INDICATOR_TYPE)

void korvane_indicator_class_init(KorvaneIndicatorClass* type_class) {
    APP_INDICATOR_CLASS(type_class)->fallback = make_legacy_icon;
}

void korvane_indicator_init(KorvaneIndicator*) {}

// A status notifier host asks for the secondary activation over D-Bus, and the indicator then
// activates its target item like a click on it (the item's own action would run). So the request
// is taken off the bus before the indicator sees it, answered, and the toggle run.
GDBusMessage* take_secondary_activation(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                        gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const std::string_view interface = nullable_text(g_dbus_message_get_interface(message));
    const std::string_view member = nullable_text(g_dbus_message_get_member(message));
    const std::string_view path = nullable_text(g_dbus_message_get_path(message));
    if (interface != "org.kde.StatusNotifierItem" || !path.starts_with("/org/ayatana/NotificationItem/") ||
        (member != "SecondaryActivate" && member != "XAyatanaSecondaryActivate")) {
        return message;
    }
    ObjectRef<GDBusMessage> reply(g_dbus_message_new_method_reply(message));
    g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    const auto* target = static_cast<SecondaryTarget*>(data);
    run_on_main([app = target->app, action = target->action] {
        log_target("korvane_shell")->debug("the tray icon's secondary activation");
        g_action_group_activate_action(G_ACTION_GROUP(app), action.c_str(), nullptr);
    });
    g_object_unref(message);
    return nullptr;
}

}  // namespace

TrayIcon::~TrayIcon() {
    if (indicator_ != nullptr) g_object_unref(indicator_);
    if (menu_ != nullptr) gtk_widget_destroy(menu_);
}

Status TrayIcon::create(GtkApplication* app, const std::vector<TrayMenuEntry>& items, const std::string& tooltip,
                        const std::string& secondary_item_id, const std::string& secondary_action) {
    const auto picture = read_file(icon_files(), "/icon-256.png");
    if (!picture) return fail("缺少默认窗口图标");
    const std::optional<std::filesystem::path> folder = write_icon_picture(*picture);

    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    // Items name "app.<id>"; without the group on the menu they would do nothing.
    gtk_widget_insert_action_group(menu_, "app", G_ACTION_GROUP(app));
    GtkWidget* secondary_item = nullptr;
    for (const TrayMenuEntry& item : items) {
        GtkWidget* widget = item.label.empty() ? gtk_separator_menu_item_new()
                                               : gtk_menu_item_new_with_label(item.label.c_str());
        if (!item.label.empty()) {
            gtk_actionable_set_action_name(GTK_ACTIONABLE(widget), ("app." + item.id).c_str());
        }
        if (item.id == secondary_item_id) secondary_item = widget;
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(menu_);

    const char* icon = folder ? icon_name : theme_icon_name;
    // As app_indicator_new_with_path builds it, of the type with the legacy icon above.
    indicator_ = APP_INDICATOR(g_object_new(korvane_indicator_get_type(), "id", "main", "category", "ApplicationStatus",
                                            "icon-name", icon, "icon-theme-path",
                                            folder ? folder->c_str() : nullptr, nullptr));
    if (indicator_ == nullptr) return fail("无法创建托盘图标");
    app_indicator_set_title(indicator_, tooltip.c_str());
    app_indicator_set_icon_full(indicator_, icon, tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    if (secondary_item != nullptr) {
        g_object_set_data_full(G_OBJECT(indicator_), secondary_target_key,
                               std::make_unique<SecondaryTarget>(SecondaryTarget{app, secondary_action}).release(),
                               [](gpointer data) { std::unique_ptr<SecondaryTarget>(static_cast<SecondaryTarget*>(data)); });
        app_indicator_set_secondary_activate_target(indicator_, secondary_item);
    }
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app))) {
        g_dbus_connection_add_filter(
            bus, take_secondary_activation, std::make_unique<SecondaryTarget>(SecondaryTarget{app, secondary_action}).release(),
            [](gpointer data) { std::unique_ptr<SecondaryTarget>(static_cast<SecondaryTarget*>(data)); });
    }
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return success();
}

}  // namespace korvane::shell
