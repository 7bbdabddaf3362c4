#pragma once
// The running desktop program: one GtkApplication ("com.korvane.desktop", one instance per user
// session), window "main" with the page, and the desktop services the core uses.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "lib/tray.hpp"
#include "linux/xdg_folders.hpp"
#include "shell/desktop_services.hpp"
#include "shell/gtk_main_window.hpp"
#include "shell/logic/instance_lock.hpp"
#include "shell/logic/xdg_autostart.hpp"
#include "shell/page_view.hpp"
#include "shell/tray_icon.hpp"
#include "shell/x11_hotkey.hpp"
#include "util/result.hpp"

namespace korvane::shell {

class DesktopShell;

struct ShellHooks {
    // Runs once, in the first instance only, on the main thread, after window "main" and its page
    // exist. An error ends the program with status 101.
    std::function<Status(DesktopShell&)> setup;
    // A later launch of the program handed over to this one (the first launch does not count).
    std::function<void(DesktopShell&)> second_launch;
    // Runs once before the process ends after set-up succeeded (quit, a signal, the end of the
    // session, the X display gone), with the event loop stopped: to finish the work already taken.
    std::function<void()> before_exit;
};

class DesktopShell final : public TrayHost {
public:
    // Runs the program and ends the process with its exit status: 0 after quit, SIGTERM, SIGINT or
    // SIGHUP, or when a running instance took over; 1 when the X display is lost; 101 when the
    // display cannot be opened, another instance holds the data folder out of reach, or `setup`
    // fails.
    [[noreturn]] static void run(ShellHooks hooks);

    GtkMainWindow& window() { return *window_; }
    PageView& page() { return *page_; }
    GtkClipboardText& clipboard() { return clipboard_; }
    X11IdleTime& idle_time() { return idle_time_; }
    X11Hotkey& hotkey() { return hotkey_; }
    XdgAutostart& autostart() { return autostart_; }
    DefaultBrowser& browser() { return browser_; }
    const XdgFolders& folders() const { return folders_; }
    bool automation() const { return automation_; }

    // The tray icon with the core's menu. The icon's secondary activation (a middle click: the
    // indicator reports no left click) is reported as a released single left click.
    Status create_tray(std::function<void(std::string_view id)> on_menu_item,
                       std::function<void(TrayIconEvent)> on_icon_event) override;

    // Ends the event loop; the process then exits with `status`.
    void request_exit(int status);

private:
    DesktopShell(GtkApplication* app, ShellHooks hooks);
    static void handle_startup(GApplication*, gpointer self);
    static void handle_activate(GApplication*, gpointer self);
    static void handle_action(GSimpleAction* action, GVariant*, gpointer self);
    // SIGTERM, SIGINT and SIGHUP, delivered by the main loop: the program ends as after quit.
    static gboolean handle_end_signal(gpointer self);
    // `before_exit`, at most once.
    void finish();
    // Ends the process (101) when another instance holds the data folder.
    void take_instance_lock();

    GtkApplication* app_;
    ShellHooks hooks_;
    bool automation_ = false;
    bool first_activate_seen_ = false;
    bool set_up_ = false;
    bool finished_ = false;
    int exit_status_ = 0;
    XdgFolders folders_;
    InstanceLock instance_lock_;
    GtkClipboardText clipboard_;
    X11IdleTime idle_time_;
    X11Hotkey hotkey_;
    XdgAutostart autostart_{folders_};
    DefaultBrowser browser_;
    std::unique_ptr<GtkMainWindow> window_;
    std::unique_ptr<PageView> page_;
    TrayIcon tray_;
    std::function<void(std::string_view)> on_tray_item_;
    std::function<void(TrayIconEvent)> on_tray_icon_;
};

}  // namespace korvane::shell
