#pragma once
// The program's main window as the core sees it. Geometry is in physical pixels; the desktop side
// converts to its own units.

#include <cstdint>
#include <optional>

namespace korvane {

class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Each answers false when the window refused the change.
    virtual bool set_physical_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual bool set_physical_position(std::int32_t x, std::int32_t y) = 0;
    // Requests that bring the window forward. The desktop side may carry them out later on its own
    // thread, in the order asked; each answers false when it could not even be asked.
    virtual bool unminimize() = 0;
    virtual bool show() = 0;
    virtual bool focus() = 0;
    // Sends the window away (tray toggle, hot-key). A window that cannot do this answers false.
    virtual bool hide() { return false; }
    // Whether the window is shown; nothing when the desktop did not answer, which callers treat as
    // not visible. The defaults exist for fakes that do not take part in toggling.
    virtual std::optional<bool> is_visible() { return std::nullopt; }
};

}  // namespace korvane
