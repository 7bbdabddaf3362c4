#include "shell/script_dialogs.hpp"

namespace korvane::shell {

namespace {

constexpr const char* cancel_label = "取消";
constexpr const char* confirm_label = "确定";

// The page waits (its script is paused) until the answer closes the script dialog; the box is
// answered without a nested main loop, so the tray, hot-key and events keep working meanwhile.
void answer(GtkDialog* box, gint response, gpointer data) {
    auto* request = static_cast<WebKitScriptDialog*>(data);
    if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(request, response == GTK_RESPONSE_OK);
    }
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
    gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean show_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
    // prompt() and the leave-page question are not used by the page: WebKit's own handles them.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    const char* text = webkit_script_dialog_get_message(request);
    GtkWidget* box = gtk_message_dialog_new(static_cast<GtkWindow*>(data),
                                            GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? GTK_MESSAGE_QUESTION
                                                                                 : GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_NONE, "%s", text != nullptr ? text : "");
    // The program's name, as the window's own title gives it.
    gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(static_cast<GtkWindow*>(data)));
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) gtk_dialog_add_button(GTK_DIALOG(box), cancel_label, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), confirm_label, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    g_signal_connect(box, "response", G_CALLBACK(answer), webkit_script_dialog_ref(request));
    gtk_window_present(GTK_WINDOW(box));
    return TRUE;
}

}  // namespace

void use_program_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(show_dialog), parent);
}

}  // namespace korvane::shell
