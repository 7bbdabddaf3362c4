#pragma once
// Loggers named by target ("korvane_lib", "korvane_lib::tasks", ...), all writing through one shared
// sink so that the filter and style chosen at start-up apply to every target.

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace korvane {

// Returns the logger of a target, creating it on first use.
std::shared_ptr<spdlog::logger> log_target(std::string_view target);

// Adds a sink to every logger, present and future (tests capture log lines with it).
void add_log_sink(spdlog::sink_ptr sink);
void remove_log_sink(const spdlog::sink_ptr& sink);

}  // namespace korvane
