#include "shell/gtk_main_window.hpp"

#include <chrono>
#include <cmath>

#include "shell/main_thread.hpp"
#include "util/log.hpp"

namespace korvane::shell {

namespace {

constexpr int default_width = 760, default_height = 560;
constexpr int minimum_width = 720, minimum_height = 500;
constexpr auto main_thread_answer_timeout = std::chrono::seconds(5);

}  // namespace

GtkMainWindow::GtkMainWindow(GtkApplication* app) {
    window_ = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window_, "栖语匣");
    gtk_window_set_role(window_, "main");
    gtk_window_set_default_size(window_, default_width, default_height);
    GdkGeometry hints{};
    hints.min_width = minimum_width;
    hints.min_height = minimum_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    // No system title bar, yet a decorated window: an empty title bar of our own makes GTK draw the
    // window's frame itself, so a compositor shows its shadow and the window manager treats it as
    // an ordinary resizable window. Where no compositor runs, GTK's plain frame border is dropped,
    // so the window stays exactly its content; the edge handles below resize it there.
    GtkWidget* empty_title_bar = gtk_event_box_new();
    gtk_window_set_titlebar(window_, empty_title_bar);  // never shown
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window_)), "korvane-main");
    static GtkCssProvider* frame_style = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            provider, "window.korvane-main.solid-csd decoration { margin: 0; padding: 0; border: none; box-shadow: none; }",
            -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return provider;
    }();
    (void)frame_style;
    // Created without the focus; the shell gives it the focus when it shows the window itself.
    gtk_window_set_focus_on_map(window_, FALSE);
    g_signal_connect(window_, "delete-event", G_CALLBACK(handle_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(handle_configure), this);
}

GtkMainWindow::~GtkMainWindow() {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
}

namespace {

struct EdgeHandle {
    GdkWindowEdge edge;
    GtkAlign halign, valign;
    const char* cursor;
};

// Thin strips along the edges and squares at the corners, above the page.
constexpr int edge_handle_size = 6;
constexpr EdgeHandle edge_handles[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, "se-resize"},
};

void show_edge_cursor(GtkWidget* handle, gpointer data) {
    const auto* edge = static_cast<const EdgeHandle*>(data);
    GdkWindow* window = gtk_widget_get_window(handle);
    if (window == nullptr) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(handle), edge->cursor);
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
}

gboolean start_edge_resize(GtkWidget* handle, GdkEventButton* event, gpointer data) {
    const auto* edge = static_cast<const EdgeHandle*>(data);
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(handle));
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY || gtk_window_is_maximized(window)) {
        return FALSE;
    }
    gtk_window_begin_resize_drag(window, edge->edge, int(event->button), int(std::lround(event->x_root)),
                                 int(std::lround(event->y_root)), event->time);
    return TRUE;
}

}  // namespace

void GtkMainWindow::set_content(GtkWidget* view) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), view);
    for (const EdgeHandle& edge : edge_handles) {
        GtkWidget* handle = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(handle), FALSE);
        gtk_event_box_set_above_child(GTK_EVENT_BOX(handle), TRUE);
        gtk_widget_set_halign(handle, edge.halign);
        gtk_widget_set_valign(handle, edge.valign);
        gtk_widget_set_size_request(handle, edge_handle_size, edge_handle_size);
        gtk_widget_add_events(handle, GDK_BUTTON_PRESS_MASK);
        g_signal_connect_after(handle, "realize", G_CALLBACK(show_edge_cursor), const_cast<EdgeHandle*>(&edge));
        g_signal_connect(handle, "button-press-event", G_CALLBACK(start_edge_resize), const_cast<EdgeHandle*>(&edge));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), handle);
        gtk_widget_show(handle);
    }
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    gtk_widget_show(overlay);
    // A key the view lets pass to its parent without the page having seen it goes back to the view
    // (see key_sightings.hpp): hiding the window while the page still held a key must not cost the
    // first key typed after the window comes back.
    view_ = view;
    g_signal_connect(view, "key-press-event", G_CALLBACK(note_view_key), this);
    g_signal_connect(view, "key-release-event", G_CALLBACK(note_view_key), this);
    g_signal_connect(overlay, "key-press-event", G_CALLBACK(return_swallowed_key), this);
    g_signal_connect(overlay, "key-release-event", G_CALLBACK(return_swallowed_key), this);
    // Presses on the page are remembered so that a drag the page asks for can start from them.
    gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(handle_button_press), this);
    // The view is shown now so that the page loads and runs while the window stays hidden.
    gtk_widget_show(view);
}

gboolean GtkMainWindow::handle_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // The program never closes its window; a close request from the desktop only hides it.
    static_cast<GtkMainWindow*>(self)->hide();
    return TRUE;
}

gboolean GtkMainWindow::handle_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    try {
        static_cast<GtkMainWindow*>(data)->report_geometry();
    } catch (...) {
        // A lost notification only delays the page's geometry save to the next change.
    }
    return FALSE;
}

void GtkMainWindow::report_geometry() {
    GtkMainWindow* self = this;
    const PhysicalSize size = self->inner_size();
    const PhysicalPoint position = self->outer_position();
    if (!self->last_size_ || self->last_size_->width != size.width ||
        self->last_size_->height != size.height) {
        self->last_size_ = size;
        if (self->resized_) self->resized_(size);
    }
    if (!self->last_position_ || self->last_position_->x != position.x ||
        self->last_position_->y != position.y) {
        self->last_position_ = position;
        if (self->moved_) self->moved_(position);
    }
}

gboolean GtkMainWindow::handle_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        self->last_press_ = Press{int(event->button), event->x_root, event->y_root, event->time};
    }
    return FALSE;  // the page still gets the press
}

namespace {

KeyEventId key_event_id(const GdkEventKey* event) {
    return {event->type == GDK_KEY_PRESS, event->time, event->hardware_keycode, event->keyval,
            std::uint32_t(event->state)};
}

}  // namespace

gboolean GtkMainWindow::note_view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    static_cast<GtkMainWindow*>(data)->view_keys_.seen_by_view(key_event_id(event));
    return FALSE;  // the view handles it
}

gboolean GtkMainWindow::return_swallowed_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->view_ == nullptr || !self->view_keys_.passed_without_the_page(key_event_id(event))) return FALSE;
    // The view has dropped its stale mark with this key: now it sends the key to the page.
    gtk_widget_event(self->view_, reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

void GtkMainWindow::on_geometry_changed(std::function<void(PhysicalSize)> resized,
                                        std::function<void(PhysicalPoint)> moved) {
    resized_ = std::move(resized);
    moved_ = std::move(moved);
}

int GtkMainWindow::scale_factor() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

bool GtkMainWindow::set_physical_size(std::uint32_t width, std::uint32_t height) {
    run_on_main([this, width, height] {
        const int scale = scale_factor();
        set_logical_size(int(width / scale), int(height / scale));
    });
    return true;
}

std::vector<ScreenRect> GtkMainWindow::monitors() const {
    std::vector<ScreenRect> found;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr) continue;
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const std::int64_t scale = scale_factor();
        found.push_back({area.x * scale, area.y * scale, area.width * scale, area.height * scale});
    }
    return found;
}

void GtkMainWindow::move_onto_monitors(double x, double y) {
    const PhysicalSize size = inner_size();
    const ScreenPoint point = clamp_to_monitors(x, y, size.width, size.height, monitors());
    const int scale = scale_factor();
    gtk_window_move(window_, int(point.x / scale), int(point.y / scale));
}

bool GtkMainWindow::set_physical_position(std::int32_t x, std::int32_t y) {
    run_on_main([this, x, y] {
        if (!position_is_reachable({x, y}, inner_size().width, monitors())) {
            // Saved on a monitor that is gone: the window is centred instead.
            log_target("korvane_shell")->info("the saved position {},{} is on no present monitor; centring", x, y);
            return;
        }
        const int scale = scale_factor();
        // A position of our own replaces the centring done at the first show.
        gtk_window_set_position(window_, GTK_WIN_POS_NONE);
        gtk_window_move(window_, x / scale, y / scale);
        if (!gtk_widget_get_visible(GTK_WIDGET(window_))) position_while_hidden_ = {x / scale, y / scale};
    });
    return true;
}

void GtkMainWindow::set_logical_size(int width, int height) {
    // The minimum holds whatever is asked.
    gtk_window_resize(window_, std::max(width, minimum_width), std::max(height, minimum_height));
}

bool GtkMainWindow::show() {
    run_on_main([this] {
        if (!gtk_widget_get_visible(GTK_WIDGET(window_)) && position_while_hidden_) {
            gtk_window_move(window_, position_while_hidden_->first, position_while_hidden_->second);
        }
        gtk_widget_show(GTK_WIDGET(window_));
    });
    return true;
}

bool GtkMainWindow::focus() {
    run_on_main([this] { gtk_window_present(window_); });
    return true;
}

bool GtkMainWindow::hide() {
    run_on_main([this] {
        if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
            int x = 0, y = 0;
            gtk_window_get_position(window_, &x, &y);
            position_while_hidden_ = {x, y};
            // Once placed, the window keeps its place: no centring when shown again.
            gtk_window_set_position(window_, GTK_WIN_POS_NONE);
        }
        gtk_widget_hide(GTK_WIDGET(window_));
    });
    return true;
}

bool GtkMainWindow::unminimize() {
    run_on_main([this] { gtk_window_deiconify(window_); });
    return true;
}

std::optional<bool> GtkMainWindow::is_visible() {
    if (on_main_thread()) return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
    return call_on_main_and_wait<bool>(
        [this] { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; },
        main_thread_answer_timeout);
}

void GtkMainWindow::centre() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                                : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

PhysicalSize GtkMainWindow::inner_size() const {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    const int scale = scale_factor();
    return {std::int64_t(width) * scale, std::int64_t(height) * scale};
}

PhysicalPoint GtkMainWindow::outer_position() const {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    const int scale = scale_factor();
    return {std::int64_t(x) * scale, std::int64_t(y) * scale};
}

bool GtkMainWindow::is_maximized() const { return gtk_window_is_maximized(window_) != FALSE; }
void GtkMainWindow::maximize() { gtk_window_maximize(window_); }
void GtkMainWindow::unmaximize() { gtk_window_unmaximize(window_); }
void GtkMainWindow::minimize() { gtk_window_iconify(window_); }

bool GtkMainWindow::start_dragging() {
    if (!last_press_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
    gtk_window_begin_move_drag(window_, last_press_->button, int(std::lround(last_press_->x_root)),
                               int(std::lround(last_press_->y_root)), last_press_->time);
    return true;
}

}  // namespace korvane::shell
