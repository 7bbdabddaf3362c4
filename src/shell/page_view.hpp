#pragma once
// The web view of window "main": serves the embedded page from korvane://localhost/, carries the
// page's commands to the native side and events back, and keeps the view on the program's own
// origin. Main thread only, except emit().

#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/command_handler.hpp"
#include "platform/event_sink.hpp"
#include "platform/url_opener.hpp"
#include "shell/desktop_theme.hpp"
#include "shell/glib_handles.hpp"
#include "shell/gtk_main_window.hpp"
#include "shell/logic/page_folders.hpp"
#include "util/result.hpp"

namespace korvane::shell {

class PageView final : public EventSink {
public:
    // With `automation`, WebKitWebDriver may drive this view (a test hook, decided at start-up
    // because the view must be created for it).
    PageView(GtkMainWindow& window, UrlOpener& browser, bool automation);
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // Commands the shell does not answer itself go here; until set, they are "not found".
    void set_command_handler(CommandHandler* handler) { handler_ = handler; }

    // The folders the page document names; set before load().
    void set_page_folders(PageFolders folders) { folders_ = std::move(folders); }

    // Starts loading korvane://localhost/index.html.
    void load();

    // Any thread. Events sent before the page said it is ready wait in order.
    void emit(std::string_view event, std::string payload_json) override;

    WebKitWebView* web_view() const { return view_; }

private:
    static void serve_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean handle_script_message(WebKitUserContentManager*, JSCValue* message,
                                          WebKitScriptMessageReply* reply, gpointer self);
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self);
    static void handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void handle_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                          gpointer self);
    static WebKitWebView* create_view_for_automation(WebKitAutomationSession*, gpointer self);
    static void handle_close(WebKitWebView*, gpointer self);
    static void handle_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                              gpointer self);

    void decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void handle_command(const std::string& text, CommandReply reply);
    // The page's window operations ("plugin:window|…", "plugin:app|…").
    Result<nlohmann::json> run_operation(const std::string& key, const nlohmann::json& args);
    void mark_ready();
    void deliver(const std::string& event, const std::string& payload_json);

    GtkMainWindow& window_;
    UrlOpener& browser_;
    CommandHandler* handler_ = nullptr;
    ObjectRef<WebKitWebContext> context_;
    ObjectRef<WebKitUserContentManager> content_manager_;
    ObjectRef<WebKitSettings> settings_;
    bool automation_ = false;
    WebKitWebView* view_ = nullptr;  // owned by the window once added to it; gone after a driver closed it
    PageFolders folders_;
    bool ready_ = false;
    std::vector<std::pair<std::string, std::string>> waiting_events_;
    DesktopTheme desktop_theme_;
};

}  // namespace korvane::shell
