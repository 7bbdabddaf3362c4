#pragma once
// The page's alert() and confirm() as the program's own dialogs: a message box titled with the
// program's name, kept above window "main", with Chinese buttons and the page's text as it is.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace korvane::shell {

// Main thread. The dialogs of `view` from now on are transient for `parent`, which must outlive
// the view.
void use_program_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace korvane::shell
