#pragma once
// The right click in the page: WebKit's context menu keeps only what edits text or copies a
// selection; where nothing of that applies, no menu opens.

#include <webkit2/webkit2.h>

namespace korvane::shell {

// Main thread. Every context menu of `view` from now on.
void keep_editing_menu_items_only(WebKitWebView* view);

}  // namespace korvane::shell
