#include "shell/page_memory.hpp"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

#include "util/log.hpp"

namespace korvane::shell {

namespace {

// The page's web process holds about 30 MiB of its own memory at rest and some more after a
// search. Past these shares of the limit WebKit frees its caches (conservative) and collects
// garbage at once (strict) each time it looks: a budget below what the page holds makes it give
// back what a search left behind (about 5 MiB measured) at no measurable cost in CPU.
constexpr guint web_memory_limit_mib = 48;
constexpr double conservative_share = 0.33;
constexpr double strict_share = 0.5;
// How often WebKit's processes look at their own memory: rarely, so that a hidden window costs no
// wake-ups.
constexpr double memory_check_seconds = 60;
// Hidden this long, the window is not about to be shown again.
constexpr guint hidden_seconds_before_trim = 60;

bool left_out(std::string_view tuning) {
    const char* listed = std::getenv("KORVANE_BENCH_UNTUNED");
    if (listed == nullptr) return false;
    std::string_view rest(listed);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == tuning) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

WebKitMemoryPressureSettings* pressure_settings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, web_memory_limit_mib);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, conservative_share);
    webkit_memory_pressure_settings_set_strict_threshold(settings, strict_share);
    webkit_memory_pressure_settings_set_poll_interval(settings, memory_check_seconds);
    return settings;
}

struct HiddenTrim {
    guint source = 0;
};

gboolean trim_heap(gpointer data) {
    static_cast<HiddenTrim*>(data)->source = 0;
    malloc_trim(0);
    log_target("korvane_shell")->debug("hidden a while: free heap given back");
    return G_SOURCE_REMOVE;
}

void arm_trim(GtkWidget*, gpointer data) {
    auto* state = static_cast<HiddenTrim*>(data);
    if (state->source == 0) state->source = g_timeout_add_seconds(hidden_seconds_before_trim, trim_heap, state);
}

}  // namespace

WebKitWebContext* new_page_web_context() {
    WebKitWebContext* context = nullptr;
    if (left_out("pressure")) {
        context = webkit_web_context_new();
    } else {
        // The network process takes its settings from here, the web process from its context.
        WebKitMemoryPressureSettings* settings = pressure_settings();
        webkit_website_data_manager_set_memory_pressure_settings(settings);
        context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
        webkit_memory_pressure_settings_free(settings);
    }
    // One small document: no page cache, the smallest resource caches.
    if (!left_out("cache")) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void return_memory_while_hidden(GtkWidget* window) {
    if (left_out("trim")) return;
    // Lives as long as the window, which is the program's.
    static HiddenTrim trim;
    g_signal_connect(window, "hide", G_CALLBACK(arm_trim), &trim);
    g_signal_connect(window, "show", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* state = static_cast<HiddenTrim*>(data);
                         if (state->source != 0) g_source_remove(state->source);
                         state->source = 0;
                     }),
                     &trim);
    // The window starts hidden, after the start-up's allocations.
    if (!gtk_widget_get_visible(window)) arm_trim(window, &trim);
}

}  // namespace korvane::shell
