#pragma once
// Starting the program when the user logs on.

#include "util/result.hpp"

namespace korvane {

class Autostart {
public:
    virtual ~Autostart() = default;
    // Registers the program (without arguments) to start at log-on; enabling twice is success.
    virtual Status enable() = 0;
    // Removes the registration; a registration that is not there is success.
    virtual Status disable() = 0;
    virtual bool is_enabled() = 0;
};

}  // namespace korvane
