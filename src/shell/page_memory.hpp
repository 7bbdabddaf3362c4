#pragma once
// How much memory the window's page and the program keep: WebKit's memory-pressure settings and
// cache model for a page this small, and memory given back once the window has been hidden a while.
//
// KORVANE_BENCH_UNTUNED (a benchmark hook, not a user option) lists tunings to leave out, separated
// by commas: "pressure" (WebKit's default memory-pressure settings), "trim" (nothing given back
// while hidden), "cache" (WebKit's default cache model). bench/idle_bench.py measures each.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace korvane::shell {

// The web context of the page (a new reference), before any web or network process exists.
WebKitWebContext* new_page_web_context();

// From now on, once `window` has stayed hidden for a while the program's own free heap goes back
// to the system (the page's processes are left to WebKit's own memory-pressure handling).
void return_memory_while_hidden(GtkWidget* window);

}  // namespace korvane::shell
