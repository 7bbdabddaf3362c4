#include "shell/desktop_services.hpp"

#include <chrono>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/glib_handles.hpp"
#include "shell/logic/bridge_messages.hpp"
#include "shell/main_thread.hpp"

namespace korvane::shell {

namespace {

// Long enough for a slow clipboard owner, short enough that a stuck one does not stall the caller.
constexpr auto clipboard_timeout = std::chrono::seconds(2);
constexpr auto main_thread_timeout = std::chrono::seconds(5);

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The desktop's convention for a copy that asks not to be kept in a clipboard history.
constexpr const char* password_manager_hint = "x-kde-passwordManagerHint";
constexpr std::string_view secret_hint = "secret";

bool offers_hint(const GdkAtom* targets, gint count) {
    const GdkAtom hint = gdk_atom_intern_static_string(password_manager_hint);
    for (gint i = 0; targets != nullptr && i < count; ++i) {
        if (targets[i] == hint) return true;
    }
    return false;
}

bool hint_says_secret(GtkSelectionData* data) {
    if (data == nullptr) return false;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    return bytes != nullptr && length >= 0 &&
           std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(length)) == secret_hint;
}

// One read in turns of the main loop: the targets first, the hint's value when it is offered, then
// the text. `done` is called once, with nothing for a secret or a clipboard without text.
struct TextRequest {
    std::function<void(std::optional<std::string>)> done;
};

void request_plain_text(std::unique_ptr<TextRequest> request) {
    gtk_clipboard_request_text(
        clipboard(),
        [](GtkClipboard*, const char* text, gpointer data) {
            const std::unique_ptr<TextRequest> owned(static_cast<TextRequest*>(data));
            // Called from GTK: a text too large to copy is read as no text rather than thrown
            // through C frames.
            std::optional<std::string> copy;
            try {
                if (text != nullptr) copy.emplace(text);
            } catch (const std::bad_alloc&) {
                copy.reset();
            }
            owned->done(std::move(copy));
        },
        request.release());
}

void request_text_unless_secret(std::function<void(std::optional<std::string>)> done) {
    auto request = std::make_unique<TextRequest>(TextRequest{std::move(done)});
    gtk_clipboard_request_targets(
        clipboard(),
        [](GtkClipboard*, GdkAtom* targets, gint count, gpointer data) {
            std::unique_ptr<TextRequest> owned(static_cast<TextRequest*>(data));
            // An owner that does not list its targets is read as before.
            if (!offers_hint(targets, count)) return request_plain_text(std::move(owned));
            gtk_clipboard_request_contents(
                clipboard(), gdk_atom_intern_static_string(password_manager_hint),
                [](GtkClipboard*, GtkSelectionData* hint, gpointer state) {
                    std::unique_ptr<TextRequest> pending(static_cast<TextRequest*>(state));
                    if (hint_says_secret(hint)) return pending->done(std::nullopt);
                    request_plain_text(std::move(pending));
                },
                owned.release());
        },
        request.release());
}

}  // namespace

std::optional<std::string> GtkClipboardText::read_text() {
    if (on_main_thread()) {
        // GTK's waits spin a nested main loop until the owner answers; never wait on ourselves instead.
        gint count = 0;
        GdkAtom* targets = nullptr;
        if (gtk_clipboard_wait_for_targets(clipboard(), &targets, &count)) {
            const std::unique_ptr<GdkAtom, void (*)(gpointer)> owned_targets(targets, g_free);
            if (offers_hint(targets, count)) {
                std::unique_ptr<GtkSelectionData, void (*)(GtkSelectionData*)> hint(
                    gtk_clipboard_wait_for_contents(clipboard(), gdk_atom_intern_static_string(password_manager_hint)),
                    gtk_selection_data_free);
                if (hint_says_secret(hint.get())) return std::nullopt;
            }
        }
        char* text = gtk_clipboard_wait_for_text(clipboard());
        if (text == nullptr) return std::nullopt;
        const CharPtr owned(text);
        return std::string(text);
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::string> text;
    };
    auto shared = std::make_shared<Shared>();
    post_to_main([shared] {
        // The request keeps its own reference to the shared state until GTK calls back, even when
        // the reader has stopped waiting.
        request_text_unless_secret([shared](std::optional<std::string> text) {
            const std::lock_guard<std::mutex> hold(shared->mutex);
            shared->text = std::move(text);
            shared->finished = true;
            shared->done.notify_all();
        });
    });
    std::unique_lock<std::mutex> hold(shared->mutex);
    if (!shared->done.wait_for(hold, clipboard_timeout, [&] { return shared->finished; })) {
        // The owner did not answer in time: what it holds has not been seen yet.
        feed_.read_later();
        return std::nullopt;
    }
    return std::move(shared->text);
}

void GtkClipboardText::watch_changes() {
    changes_.start([this] { reads_.owner_changed(); });
}

void GtkClipboardText::start_read(std::uint64_t read) {
    request_text_unless_secret([this, read](std::optional<std::string> text) { reads_.finished(read, std::move(text)); });
    // An owner that never answers must not hold up the copies made after it.
    post_to_main_after(clipboard_timeout, [this, read] { reads_.timed_out(read); });
}

bool GtkClipboardText::write_text(std::string_view text) {
    auto write = [copy = std::string(text)] {
        gtk_clipboard_set_text(clipboard(), copy.data(), gint(copy.size()));
        // Lets a clipboard manager keep the text after the program ends.
        gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
        return true;
    };
    if (on_main_thread()) return write();
    return call_on_main_and_wait<bool>(write, main_thread_timeout).value_or(false);
}

Status DefaultBrowser::open(const std::string& url) {
    if (!is_web_address(url)) return fail("只能打开 http:// 或 https:// 地址");
    auto launch = [url]() -> std::string {
        ErrorOut error;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) return error.message();
        return {};
    };
    return run_on_main_for_status(std::move(launch), main_thread_timeout, "打开浏览器超时");
}

}  // namespace korvane::shell
