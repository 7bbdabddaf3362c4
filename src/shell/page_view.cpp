#include "shell/page_view.hpp"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <gio/gio.h>

#include "app_identity.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/logic/bridge_messages.hpp"
#include "shell/logic/page_folders.hpp"
#include "shell/logic/page_permissions.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_context_menu.hpp"
#include "shell/page_memory.hpp"
#include "shell/script_dialogs.hpp"
#include "util/log.hpp"

namespace korvane::shell {

namespace {

// Sent by the page once its listeners are registered; it flushes the events queued until then.
constexpr std::string_view ready_command = "__ready";
// The page's look, {"theme": "light" | "dark" | "system"}, for what GTK draws on its behalf.
constexpr std::string_view theme_command = "__theme";
// deliver passes name and payload to this body as arguments; its result, or an exception it
// throws, comes back to event_delivered, which only logs it.
constexpr std::string_view event_entry_call = "return window.__korvaneEvent(name, payload);";
// The page loads its own files only: no inline or evaluated script, nothing from or to elsewhere.
constexpr std::string_view page_policy =
    "default-src 'none'; script-src korvane://localhost; style-src korvane://localhost; "
    "img-src korvane://localhost; font-src korvane://localhost; connect-src 'none'; media-src 'none'; "
    "object-src 'none'; frame-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

std::shared_ptr<spdlog::logger> logger() { return log_target("korvane_shell"); }

// One reply the page waits for. Lives on the main thread: created there, answered there, and
// dropped there (the reply and its script context must be released on the main thread).
class ReplyChannel {
public:
    // Takes its own references to the reply and the script context, so both stay valid after the
    // message handler has returned and the answer comes later.
    ReplyChannel(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}
    ~ReplyChannel() { webkit_script_message_reply_unref(reply_); }
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;

    void send(const std::string& envelope) {
        // The envelope goes back to the page as one JavaScript string, created in the context the
        // message came from.
        ObjectRef<JSCValue> value(jsc_value_new_string(context_.get(), envelope.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

private:
    WebKitScriptMessageReply* reply_;
    ObjectRef<JSCContext> context_;
};

// The answer side handed to a command: callable once from any thread. A command that drops it
// unanswered still gets the page an answer, so no promise of the page waits forever.
class PendingAnswer {
public:
    explicit PendingAnswer(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
    // Runs when the last CommandReply copy holding this answer goes away; after an earlier answer
    // it does nothing.
    ~PendingAnswer() { answer(false, "command ended without an answer"); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    // Taking the channel out under the lock makes the first call win: any later call, from any
    // thread, finds it empty. For example, ok true with "42" sends ok_envelope("42"), and ok false
    // with a message sends error_envelope of that message.
    void answer(bool ok, std::string value_json_or_error) {
        std::shared_ptr<ReplyChannel> channel;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            channel = std::move(channel_);
        }
        if (!channel) return;  // answered before
        std::string envelope = ok ? ok_envelope(value_json_or_error) : error_envelope(value_json_or_error);
        // The channel moves into the main-thread task, so its WebKit references are released
        // there.
        run_on_main([channel = std::move(channel), envelope = std::move(envelope)] { channel->send(envelope); });
    }

private:
    std::mutex mutex_;
    std::shared_ptr<ReplyChannel> channel_;
};

// Throws on a missing or non-number field; run_operation turns that into an "invalid arguments"
// failure.
double number_arg(const nlohmann::json& args, const char* name) {
    const auto it = args.find(name);
    if (it == args.end() || !it->is_number()) {
        throw std::invalid_argument(std::string("missing number \"") + name + "\"");
    }
    return it->get<double>();
}

// Runs the body of a C callback; nothing thrown may unwind into GTK or WebKit.
template <class Body>
void without_exceptions(std::string_view what, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        logger()->error("{} failed: {}", what, e.what());
    } catch (...) {
        logger()->error("{} failed", what);
    }
}

// Completion of deliver's call. It takes ownership of the event name passed as user data, so the
// name is freed whether or not the call succeeded, and it only logs the outcome.
void event_delivered(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::string> event(static_cast<std::string*>(data));
    ErrorOut error;
    ObjectRef<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    if (error) {
        logger()->debug("event {} did not reach the page: {}", *event, error.message());
    } else {
        logger()->debug("event {} reached the page", *event);
    }
}

}  // namespace

// Order matters: the scheme and its security flags, the content manager with its scripts, and the
// settings must all exist before g_object_new creates the view, which takes them as construction
// properties.
PageView::PageView(GtkMainWindow& window, UrlOpener& browser, bool automation)
    : window_(window), browser_(browser), automation_(automation) {
    context_.reset(new_page_web_context());
    webkit_web_context_register_uri_scheme(context_.get(), "korvane", serve_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    // Without these the module script (a CORS-mode fetch) is blocked and the window stays blank.
    webkit_security_manager_register_uri_scheme_as_secure(security, "korvane");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvane");

    content_manager_.reset(webkit_user_content_manager_new());
    // The ::korvane detail selects messages for the handler name registered just below; that
    // handler is registered for bridge_world, the world the bridge script runs in.
    g_signal_connect(content_manager_.get(), "script-message-with-reply-received::korvane",
                     G_CALLBACK(handle_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(),
                                                                          "korvane", bridge_world);
    const char* const app_documents[] = {"korvane://localhost/*", nullptr};
    for (const bool bridge_side : {true, false}) {
        const std::string text(bridge_side ? bridge_world_script : page_world_script);
        WebKitUserScript* script =
            bridge_side ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                           bridge_world, app_documents, nullptr)
                        : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_documents,
                                                 nullptr);
        webkit_user_content_manager_add_script(content_manager_.get(), script);
        // The content manager holds the script from here, so this reference is released.
        webkit_user_script_unref(script);
    }

    settings_.reset(webkit_settings_new());
    // Software rendering: less memory, and stable under virtual displays.
    webkit_settings_set_hardware_acceleration_policy(settings_.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
    if (automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings_.get(), TRUE);

    if (automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started", G_CALLBACK(handle_automation_started), this);
    }

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content_manager_.get(), "settings",
                                         settings_.get(), "is-controlled-by-automation",
                                         automation ? TRUE : FALSE, nullptr));
    // Every view handler gets this PageView as data, so the PageView must outlive the view.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(handle_load_changed), this);
    g_signal_connect(view_, "close", G_CALLBACK(handle_close), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(handle_web_process_terminated), this);
    use_program_script_dialogs(view_, window_.gtk_window());
    keep_editing_menu_items_only(view_);
    window_.set_content(GTK_WIDGET(view_));
    // Each geometry change becomes a page event. For example, a 1600 by 900 window gives
    // window:resized with {"width":1600,"height":900}, and ordered_json keeps that key order.
    window_.on_geometry_changed(
        [this](PhysicalSize size) {
            emit("window:resized",
                 nlohmann::ordered_json{{"width", size.width}, {"height", size.height}}.dump());
        },
        [this](PhysicalPoint point) {
            emit("window:moved", nlohmann::ordered_json{{"x", point.x}, {"y", point.y}}.dump());
        });
}

void PageView::load() {
    // Does nothing once automation has destroyed the view.
    if (view_ != nullptr) webkit_web_view_load_uri(view_, std::string(app_start_uri).c_str());
}

// Every request is finished exactly once: either inside the body, or with a generic error after it
// when the body threw before finishing.
void PageView::serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<PageView*>(data);
    bool answered = false;
    without_exceptions("serving a page request", [&] {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        std::optional<ServedAsset> asset;
        // Only the program's own address is served; any other address, or a path with no file,
        // ends as not found.
        if (uri != nullptr && is_app_uri(uri)) {
            const char* path = webkit_uri_scheme_request_get_path(request);
            asset = serve_request(page_files(), path != nullptr ? path : "/");
            // The document carries the real folders the page names (no command, no inline script).
            if (asset && asset->key == "/index.html") {
                asset->body = with_page_folders(std::move(asset->body), self->folders_);
            }
        }
        if (!asset) {
            ErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page: %s", uri ? uri : ""));
            webkit_uri_scheme_request_finish_error(request, error.get());
            answered = true;
            return;
        }
        // The length is taken before the body moves into the heap string below.
        const gint64 length = gint64(asset->body.size());
        // GBytes takes the body over; the stream keeps the bytes alive as long as WebKit reads.
        auto body = std::make_unique<std::string>(std::move(asset->body));
        // Pointer and size are read before release. The string object stays at the same heap
        // address, so both stay valid until GBytes frees it.
        const char* data = body->data();
        const std::size_t size = body->size();
        GBytes* bytes = g_bytes_new_with_free_func(
            data, size, [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); },
            body.release());
        ObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        // The stream holds its own reference to the bytes.
        g_bytes_unref(bytes);
        ObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
        webkit_uri_scheme_response_set_content_type(response.get(), asset->mime.c_str());
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        // Only HTML documents carry the security policy; scripts, styles and images go out without
        // it.
        if (asset->mime.starts_with("text/html")) {
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(headers, "Content-Security-Policy", std::string(page_policy).c_str());
            webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes them over
        }
        webkit_uri_scheme_request_finish_with_response(request, response.get());
        answered = true;
    });
    if (!answered) {
        ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the page request failed"));
        webkit_uri_scheme_request_finish_error(request, error.get());
    }
}

// Works in two phases: first the answer machinery is built, then the command runs. Once pending
// exists, the page gets an answer either through answer or through PendingAnswer's destructor.
gboolean PageView::handle_script_message(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<PageView*>(data);
    std::shared_ptr<PendingAnswer> pending;
    CommandReply answer;
    try {
        pending = std::make_shared<PendingAnswer>(std::make_shared<ReplyChannel>(reply, jsc_value_get_context(message)));
        answer = [pending](bool ok, std::string text) { pending->answer(ok, std::move(text)); };
    } catch (...) {
        // Nothing may unwind into WebKit: with no memory to hold the answer, the message is left unhandled.
        return FALSE;
    }
    try {
        if (!jsc_value_is_string(message)) {
            answer(false, "invalid command message: not a JSON text");
            return TRUE;
        }
        CharPtr text(jsc_value_to_string(message));
        // A null conversion is passed on as an empty text.
        self->handle_command(text ? text.get() : "", std::move(answer));
    } catch (const std::exception& e) {
        // answer may already have moved into handle_command, so failures answer through pending;
        // that does nothing if the command answered first.
        pending->answer(false, e.what());
    } catch (...) {
        pending->answer(false, "command failed");
    }
    return TRUE;
}

// Checks run in this order: parse, origin, the built-in __ready and __theme commands, shell
// operations, and finally the plugged-in handler.
void PageView::handle_command(const std::string& text, CommandReply reply) {
    auto request = parse_bridge_request(text);
    if (!request) {
        reply(false, request.error());
        return;
    }
    const std::string& cmd = request->cmd;
    // The origin is the view's own address, never anything the message says. Navigation never
    // leaves the program's origin, so a foreign document can only be here by a fault elsewhere.
    const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    const bool from_app_origin = uri != nullptr && is_app_uri(uri);
    if (!from_app_origin) {
        logger()->warn("refused command {} from {}", cmd, uri != nullptr ? uri : "(no document)");
        reply(false, operation_refused_text(cmd));
        return;
    }
    if (cmd == ready_command) {
        mark_ready();
        reply(true, "null");
        return;
    }
    if (cmd == theme_command) {
        const auto theme = request->args.find("theme");
        if (theme == request->args.end() || !theme->is_string()) {
            reply(false, "invalid arguments for " + cmd + ": missing text \"theme\"");
            return;
        }
        desktop_theme_.follow_page(theme->get<std::string>());
        reply(true, "null");
        return;
    }
    if (is_shell_operation(cmd)) {
        // Shell operations are also checked against the permission rules for the window named
        // "main".
        if (!is_operation_allowed(cmd, "main", from_app_origin)) {
            reply(false, operation_refused_text(cmd));
            return;
        }
        auto value = run_operation(cmd, request->args);
        if (value) {
            reply(true, value->dump());
        } else {
            reply(false, value.error());
        }
        return;
    }
    // A copy is kept because dispatch takes reply by move; when dispatch declines the command, the
    // copy answers "not found". If dispatch had already answered, that second answer does nothing.
    CommandReply kept = reply;
    if (handler_ == nullptr || !handler_->dispatch(cmd, std::move(request->args), std::move(reply))) {
        kept(false, "Command " + cmd + " not found");
    }
}

Result<nlohmann::json> PageView::run_operation(const std::string& key, const nlohmann::json& args) {
    // op is the part after the first '|'; for example "plugin:window|set_size" gives "set_size".
    // Without a '|', npos + 1 wraps to 0 and op is the whole key.
    const std::string_view op = std::string_view(key).substr(key.find('|') + 1);
    const bool window_op = key.starts_with("plugin:window|");
    try {
        if (key.starts_with("plugin:app|")) {
            if (op == "version" || op == "korvane_version") return nlohmann::json(kProgramVersion);
            if (op == "name") return nlohmann::json("Korvane");
            if (op == "identifier") return nlohmann::json(kAppIdentifier);
        } else if (key.starts_with("plugin:event|")) {
            // The page keeps its listeners itself; these need nothing of the native side.
            return nlohmann::json(nullptr);
        } else if (window_op && op == "set_size") {
            const double width = number_arg(args, "width"), height = number_arg(args, "height");
            const auto unit = args.find("unit");
            const bool logical = unit != args.end() && unit->is_string() && *unit == "logical";
            // Physical sizes are divided by the scale factor, so width 1600 at scale 2 sets 800
            // logical pixels; with unit "logical" the divisor is 1.
            const int scale = logical ? 1 : window_.scale_factor();
            window_.set_logical_size(int(std::lround(width / scale)), int(std::lround(height / scale)));
            return nlohmann::json(nullptr);
        } else if (window_op && op == "set_position") {
            window_.move_onto_monitors(number_arg(args, "x"), number_arg(args, "y"));
            return nlohmann::json(nullptr);
        } else if (window_op && op == "center") {
            window_.centre();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "inner_size") {
            const PhysicalSize size = window_.inner_size();
            return nlohmann::json{{"width", size.width}, {"height", size.height}};
        } else if (window_op && op == "outer_position") {
            const PhysicalPoint point = window_.outer_position();
            return nlohmann::json{{"x", point.x}, {"y", point.y}};
        } else if (window_op && op == "is_maximized") {
            return nlohmann::json(window_.is_maximized());
        } else if (window_op && op == "is_visible") {
            // An unknown visibility is reported as false.
            return nlohmann::json(window_.is_visible().value_or(false));
        } else if (window_op && op == "scale_factor") {
            return nlohmann::json(window_.scale_factor());
        } else if (window_op && op == "title") {
            return nlohmann::json(gtk_window_get_title(window_.gtk_window()));
        } else if (window_op && op == "maximize") {
            window_.maximize();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "unmaximize") {
            window_.unmaximize();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "internal_toggle_maximize") {
            // Toggles from the current state: a maximized window is unmaximized, any other is
            // maximized.
            window_.is_maximized() ? window_.unmaximize() : window_.maximize();
            return nlohmann::json(nullptr);
        } else if (window_op && (op == "hide" || op == "close")) {
            // The program never closes its window; closing hides it.
            window_.hide();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "show") {
            window_.show();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "set_focus") {
            window_.focus();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "minimize") {
            window_.minimize();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "unminimize") {
            window_.unminimize();
            return nlohmann::json(nullptr);
        } else if (window_op && op == "start_dragging") {
            window_.start_dragging();
            return nlohmann::json(nullptr);
        }
    } catch (const std::exception& e) {
        // An exception from any operation, such as number_arg's, becomes an error reply naming the
        // command.
        return fail("invalid arguments for " + key + ": " + e.what());
    }
    // Reached by any key that none of the branches above recognizes.
    return fail("Command " + key + " not implemented");
}

void PageView::mark_ready() {
    ready_ = true;
    logger()->debug("the page is ready; {} waiting events follow", waiting_events_.size());
    // The queue is moved out before delivery so it ends empty; clear leaves the moved-from vector
    // in a known empty state.
    auto waiting = std::move(waiting_events_);
    waiting_events_.clear();
    for (const auto& [event, payload] : waiting) deliver(event, payload);
}

void PageView::emit(std::string_view event, std::string payload_json) {
    // Callable from any thread: ready_ and waiting_events_ are only touched on the main thread,
    // inside this task.
    run_on_main([this, event = std::string(event), payload = std::move(payload_json)]() mutable {
        if (ready_) {
            deliver(event, payload);
        } else {
            waiting_events_.emplace_back(std::move(event), std::move(payload));
        }
    });
}

void PageView::deliver(const std::string& event, const std::string& payload_json) {
    // Does nothing after automation has destroyed the view.
    if (view_ == nullptr) return;
    // Both texts travel as arguments of a fixed function body; nothing is spliced into script.
    if (!g_utf8_validate(event.data(), gssize(event.size()), nullptr) ||
        !g_utf8_validate(payload_json.data(), gssize(payload_json.size()), nullptr)) {
        logger()->warn("dropped event {}: not UTF-8", event);
        return;
    }
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // The arguments arrive as the JavaScript variables name and payload. The call consumes the
    // builder's floating variant, and event_delivered frees the copied event name.
    webkit_web_view_call_async_javascript_function(view_, event_entry_call.data(), gssize(event_entry_call.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr,
                                                   nullptr, event_delivered,
                                                   std::make_unique<std::string>(event).release());
}

// Only navigation and new-window decisions are made here. Returning TRUE tells WebKit a decision
// was taken; when deciding fails, the navigation is ignored rather than let through.
gboolean PageView::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit's default
    }
    bool decided = false;
    without_exceptions("deciding a navigation", [&] {
        static_cast<PageView*>(data)->decide_navigation(decision, type);
        decided = true;
    });
    if (!decided) webkit_policy_decision_ignore(decision);
    return TRUE;
}

void PageView::decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    PageView* self = this;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri != nullptr ? uri : "";
    // A new-window request is classed NewWindow even when a link click started it.
    const NavigationKind kind =
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
        : webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
            ? NavigationKind::LinkClick
            : NavigationKind::Other;
    // classify_navigation sees only the target and the kind. An allowed target asked for in a new
    // window is still ignored, and an external one goes to the browser instead of loading here.
    switch (classify_navigation(target, kind)) {
        case NavigationVerdict::Allow:
            if (kind == NavigationKind::NewWindow) {
                webkit_policy_decision_ignore(decision);  // one window only
            } else {
                webkit_policy_decision_use(decision);
            }
            break;
        case NavigationVerdict::OpenExternally:
            webkit_policy_decision_ignore(decision);
            if (auto opened = self->browser_.open(target); !opened) {
                logger()->warn("could not open {}: {}", target, opened.error());
            }
            break;
        case NavigationVerdict::Refuse:
            logger()->info("refused to navigate to {}", target.substr(0, 200));
            webkit_policy_decision_ignore(decision);
            break;
    }
}

// Tracks each load: start clears ready_ so events queue, commit checks the main frame's address,
// and finish is only logged.
void PageView::handle_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // A new document has not registered its listeners yet.
    auto* self = static_cast<PageView*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->ready_ = false;
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The main frame may only show the program's own documents (an empty document is allowed
        // for frames); one that got there anyway is replaced, so the bridge comes back.
        const char* uri = webkit_web_view_get_uri(view);
        if (uri == nullptr || !is_app_uri(uri)) {
            logger()->warn("the window showed {}; loading the page again",
                           std::string_view(uri != nullptr ? uri : "(no document)").substr(0, 200));
            // The reload runs on a later idle turn, after this signal handler has returned, with
            // this PageView as data.
            g_idle_add_once([](gpointer page) { static_cast<PageView*>(page)->load(); }, self);
        }
    }
    if (event == WEBKIT_LOAD_FINISHED) logger()->debug("page loaded");
}

namespace {

// An unlisted reason falls through the switch to the last line.
std::string_view web_process_end_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded the memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "it was terminated on request";
    }
    return "of an unknown reason";
}

}  // namespace

void PageView::handle_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                             gpointer data) {
    auto* self = static_cast<PageView*>(data);
    // The view stays blank until it loads again; events wait for the new document's listeners.
    self->ready_ = false;
    logger()->warn("the page's web process ended because {}; loading the page again",
                   web_process_end_reason(reason));
    // The load is asked for at once; once automation has destroyed the view, load does nothing.
    self->load();
}

// Names the program to the automation session and makes the session work on the existing view.
void PageView::handle_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "korvane");
    webkit_application_info_set_version(info, kProgramVersionMajor, kProgramVersionMinor, kProgramVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The same PageView passes on as data to create_view_for_automation.
    g_signal_connect(session, "create-web-view", G_CALLBACK(create_view_for_automation), data);
}

WebKitWebView* PageView::create_view_for_automation(WebKitAutomationSession*, gpointer data) {
    // The driver works on the program's own view rather than a new one.
    return static_cast<PageView*>(data)->view_;
}

void PageView::handle_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<PageView*>(data);
    self->window_.hide();
    // A driver ending its session waits for the view to go away; the program itself never closes
    // its window, so outside automation a close request only hides it.
    if (self->automation_ && self->view_ != nullptr) {
        // view_ is cleared before the widget is destroyed, so from then on load, deliver and
        // handle_command find no view; handle_command refuses every command.
        WebKitWebView* closing = std::exchange(self->view_, nullptr);
        gtk_widget_destroy(GTK_WIDGET(closing));
    }
}

}  // namespace korvane::shell
