#pragma once

namespace korvane::shell {

// Sets the level filter from KORVANE_LOG (spdlog's syntax: "debug", "warn,korvane_lib::tasks=trace";
// "info" when unset) and the colouring from KORVANE_LOG_STYLE ("never", "always", anything else:
// colour when standard error is a terminal). Never fails: a filter it cannot read leaves "info".
void install_logger();

}  // namespace korvane::shell
