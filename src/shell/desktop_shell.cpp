#include "shell/desktop_shell.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <gdk/gdk.h>
#include <glib-unix.h>

#include "lib/data_folder.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/glib_handles.hpp"
#include "shell/logging_setup.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_memory.hpp"
#include "shell/x11_display.hpp"
#include "util/log.hpp"

namespace korvane::shell {

namespace {

constexpr const char* toggle_action = "toggle-main";

std::vector<TrayMenuEntry> tray_menu() {
    std::vector<TrayMenuEntry> entries;
    for (const TrayMenuItem& item : kTrayMenu) entries.push_back({std::string(item.id), std::string(item.label)});
    return entries;
}

// The embedded 256 x 256 picture as the window's icon; a picture that does not decode leaves the
// theme's default.
void set_window_icon(GtkWindow* window) {
    const auto picture = read_file(icon_files(), "/icon-256.png");
    if (!picture) return;
    ObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    ErrorOut error;
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(picture->data()), picture->size(),
                                 error.out()) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        return;
    }
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, pixbuf);
}

[[noreturn]] void end_process(int status) {
    // No clean-up at exit: background threads may still hold the database, so no destructors run.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

}  // namespace

DesktopShell::DesktopShell(GtkApplication* app, ShellHooks hooks) : app_(app), hooks_(std::move(hooks)) {
    const char* automation = std::getenv("KORVANE_AUTOMATION");
    automation_ = automation != nullptr && std::string_view(automation) == "1";
}

void DesktopShell::run(ShellHooks hooks) {
    mark_main_thread();
    install_logger();
    log_target("korvane_shell")->debug("starting");
    // Global hot-keys, window positions and idle time need X11; under Wayland GTK goes through
    // XWayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        std::cerr << "运行栖语匣失败: cannot open the X11 display " << (display != nullptr ? display : "(DISPLAY unset)")
                  << std::endl;
        end_process(101);
    }

    GtkApplication* app = gtk_application_new(std::string(kAppIdentifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
    // Lives until the process ends (which runs no destructors).
    static DesktopShell shell(app, std::move(hooks));
    g_signal_connect(app, "startup", G_CALLBACK(handle_startup), &shell);
    g_signal_connect(app, "activate", G_CALLBACK(handle_activate), &shell);
    // The X server gone (the session ended): the process ends inside the failing call, after the
    // work already taken. Nothing there may reach X again.
    on_display_lost([] { shell.finish(); });
    const int loop_status = g_application_run(G_APPLICATION(app), 0, nullptr);
    if (shell.window_) {
        // The window goes at once; the process follows when the work already taken is done.
        gtk_widget_hide(GTK_WIDGET(shell.window_->gtk_window()));
        gdk_display_flush(gdk_display_get_default());
    }
    shell.finish();
    end_process(loop_status != 0 ? loop_status : shell.exit_status_);
}

void DesktopShell::finish() {
    if (!set_up_ || finished_) return;
    finished_ = true;
    try {
        if (hooks_.before_exit) hooks_.before_exit();
    } catch (const std::exception& e) {
        log_target("korvane_shell")->error("finishing before the exit failed: {}", e.what());
    } catch (...) {
        log_target("korvane_shell")->error("finishing before the exit failed");
    }
}

gboolean DesktopShell::handle_end_signal(gpointer data) {
    log_target("korvane_shell")->info("asked to end by a signal");
    static_cast<DesktopShell*>(data)->request_exit(0);
    return G_SOURCE_CONTINUE;
}

void DesktopShell::handle_startup(GApplication* application, gpointer data) {
    // Only the first instance starts up; a later launch hands over before this.
    auto* self = static_cast<DesktopShell*>(data);
    g_application_hold(application);  // the window is hidden most of the time
    self->clipboard_.watch_changes();

    // One action per menu item (the item's id) and one for the icon's secondary activation.
    for (const TrayMenuItem& item : kTrayMenu) {
        if (item.id.empty()) continue;
        const std::string name(item.id);
        const GActionEntry entry{name.c_str(), handle_action, nullptr, nullptr, nullptr, {}};
        g_action_map_add_action_entries(G_ACTION_MAP(application), &entry, 1, self);
    }
    const GActionEntry toggle{toggle_action, handle_action, nullptr, nullptr, nullptr, {}};
    g_action_map_add_action_entries(G_ACTION_MAP(application), &toggle, 1, self);

    self->take_instance_lock();
    try {
        self->window_ = std::make_unique<GtkMainWindow>(self->app_);
        set_window_icon(self->window_->gtk_window());
        return_memory_while_hidden(GTK_WIDGET(self->window_->gtk_window()));
        self->page_ = std::make_unique<PageView>(*self->window_, self->browser_, self->automation_);
        self->page_->set_page_folders(page_folders(self->folders_));
        self->page_->load();
        Status status = self->hooks_.setup ? self->hooks_.setup(*self) : success();
        if (!status) {
            std::cerr << "Failed to setup app: error encountered during setup hook: " << status.error() << std::endl;
            end_process(101);
        }
        self->set_up_ = true;
        // A logout or `kill` ends the program as quit does, through the main loop: the signal
        // handler GLib installs only wakes the loop.
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, handle_end_signal, self);
    } catch (const std::exception& e) {
        std::cerr << "Failed to setup app: error encountered during setup hook: " << e.what() << std::endl;
        end_process(101);
    }
}

void DesktopShell::take_instance_lock() {
    // With a session bus a later launch hands over before this point; without one it gets here too.
    const auto data = app_data_folder(folders_);
    if (!data) return;
    auto taken = InstanceLock::take(*data / "instance.lock", instance_lock_);
    if (!taken) {
        // Set-up reports what is wrong with the data folder in its own words.
        log_target("korvane_shell")->warn("cannot take the instance lock in {}: {}", data->string(), taken.error());
        return;
    }
    if (*taken == InstanceLock::Outcome::HeldElsewhere) {
        std::cerr << "运行栖语匣失败: another instance is running on " << data->string()
                  << " and cannot be reached without a session bus; use its tray icon or hot-key" << std::endl;
        end_process(101);
    }
}

void DesktopShell::handle_activate(GApplication*, gpointer data) {
    auto* self = static_cast<DesktopShell*>(data);
    // The first instance is activated by its own launch too; only later launches count.
    if (!self->first_activate_seen_) {
        self->first_activate_seen_ = true;
        return;
    }
    try {
        if (self->hooks_.second_launch) self->hooks_.second_launch(*self);
    } catch (...) {
    }
}

void DesktopShell::handle_action(GSimpleAction* action, GVariant*, gpointer data) {
    auto* self = static_cast<DesktopShell*>(data);
    const std::string_view name = g_action_get_name(G_ACTION(action));
    log_target("korvane_shell")->debug("tray action {}", name);
    try {
        if (name == toggle_action) {
            if (self->on_tray_icon_) {
                self->on_tray_icon_(TrayIconEvent{TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, true});
            }
        } else if (self->on_tray_item_) {
            self->on_tray_item_(name);
        }
    } catch (const std::exception& e) {
        log_target("korvane_shell")->error("tray action {} failed: {}", name, e.what());
    }
}

Status DesktopShell::create_tray(std::function<void(std::string_view id)> on_menu_item,
                                 std::function<void(TrayIconEvent)> on_icon_event) {
    on_tray_item_ = std::move(on_menu_item);
    on_tray_icon_ = std::move(on_icon_event);
    return tray_.create(app_, tray_menu(), std::string(kTrayTooltip), "show", toggle_action);
}

void DesktopShell::request_exit(int status) {
    run_on_main([this, status] {
        exit_status_ = status;
        g_application_quit(G_APPLICATION(app_));
    });
}

}  // namespace korvane::shell
