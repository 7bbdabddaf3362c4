#pragma once
#include <string>
#include <system_error>

namespace korvane {

// The system's message for an errno value followed by " (os error N)", the form every file error of
// the program takes.
std::string os_error_text(int errnum);
std::string os_error_text(const std::error_code& ec);

}  // namespace korvane
