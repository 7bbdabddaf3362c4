#pragma once
#include <memory>

#include "util/log.hpp"

namespace korvane {

// The logger every background task writes to.
inline std::shared_ptr<spdlog::logger> tasks_log() { return log_target("korvane_lib::tasks"); }

}  // namespace korvane
