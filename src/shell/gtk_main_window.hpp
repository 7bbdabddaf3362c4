#pragma once
// Window "main": a frameless GtkWindow holding the page. Calls from any thread are carried out on
// the main thread (at once when made there); geometry crosses this class in physical pixels.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/main_window.hpp"
#include "shell/logic/key_sightings.hpp"
#include "shell/logic/window_placement.hpp"

namespace korvane::shell {

struct PhysicalSize {
    std::int64_t width = 0, height = 0;
};
struct PhysicalPoint {
    std::int64_t x = 0, y = 0;
};

class GtkMainWindow final : public MainWindow {
public:
    // Creates the window hidden, 760 x 560 logical pixels, at least 720 x 500, centred when first
    // shown, without the system's frame. Main thread only.
    explicit GtkMainWindow(GtkApplication* app);
    ~GtkMainWindow() override;
    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    GtkWindow* gtk_window() const { return window_; }
    // Puts the page's view into the window (once).
    void set_content(GtkWidget* view);

    bool set_physical_size(std::uint32_t width, std::uint32_t height) override;
    bool set_physical_position(std::int32_t x, std::int32_t y) override;

    bool show() override;
    bool focus() override;
    bool hide() override;
    bool unminimize() override;
    // Nothing when asked from another thread and the main thread did not answer in time.
    std::optional<bool> is_visible() override;

    // Main thread only, for the page's window operations.
    int scale_factor() const;
    void set_logical_size(int width, int height);
    void centre();
    // Moves the window to the nearest place at which it lies on a monitor (physical pixels).
    void move_onto_monitors(double x, double y);
    // The monitors present now, in physical pixels.
    std::vector<ScreenRect> monitors() const;
    PhysicalSize inner_size() const;
    PhysicalPoint outer_position() const;
    bool is_maximized() const;
    void maximize();
    void unmaximize();
    void minimize();
    // Starts a move with the last button press seen on the content; false when there was none.
    bool start_dragging();

    // Called with physical values whenever the window's size or position changes.
    void on_geometry_changed(std::function<void(PhysicalSize)> resized,
                             std::function<void(PhysicalPoint)> moved);

private:
    static gboolean handle_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean handle_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean handle_button_press(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean note_view_key(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean return_swallowed_key(GtkWidget*, GdkEventKey*, gpointer self);
    void report_geometry();

    GtkWindow* window_ = nullptr;
    std::optional<PhysicalSize> last_size_;
    std::optional<PhysicalPoint> last_position_;
    std::function<void(PhysicalSize)> resized_;
    std::function<void(PhysicalPoint)> moved_;
    struct Press {
        int button;
        double x_root, y_root;
        std::uint32_t time;
    };
    std::optional<Press> last_press_;
    GtkWidget* view_ = nullptr;
    KeySightings view_keys_;
    // Where the window stood when it was last hidden (logical pixels), so that showing it again puts
    // it back there instead of where the desktop or the centring policy would.
    std::optional<std::pair<int, int>> position_while_hidden_;
};

}  // namespace korvane::shell
