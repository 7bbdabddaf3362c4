#pragma once
// The program's main window as the core sees it. Geometry is in physical pixels; the desktop side
// converts to its own units.

#include <cstdint>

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
};

}  // namespace korvane
