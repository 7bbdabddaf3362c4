/*
 * Sets up the program's spdlog loggers at start: it creates the named targets, applies a level
 * filter from KORVANE_LOG over an "info" default, and sets the colour mode from KORVANE_LOG_STYLE
 * on the korvane_lib target's sinks.
 */
#include "shell/logging_setup.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "util/log.hpp"

namespace korvane::shell {

namespace {

using ColourSink = spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;

// Walks into distributing sinks so that coloured console sinks nested inside them also get the
// mode; sinks of any other type are left as they are.
void set_colour_mode(const spdlog::sink_ptr& sink, spdlog::color_mode mode) {
    if (auto colour = std::dynamic_pointer_cast<ColourSink>(sink)) colour->set_color_mode(mode);
    if (auto dist = std::dynamic_pointer_cast<spdlog::sinks::dist_sink_mt>(sink)) {
        for (const auto& inner : dist->sinks()) set_colour_mode(inner, mode);
    }
}

}  // namespace

void install_logger() {
    // Per-target filters apply to loggers that exist when they are read, so the program's targets
    // are made first.
    for (const char* target : {"korvane_lib", "korvane_lib::tasks", "korvane_lib::settings", "korvane_shell"}) {
        log_target(target);
    }
    // The default comes first, so an unset or empty KORVANE_LOG leaves everything at info.
    spdlog::set_level(spdlog::level::info);
    if (const char* filter = std::getenv("KORVANE_LOG"); filter != nullptr && *filter != '\0') {
        try {
            spdlog::cfg::helpers::load_levels(filter);
        } catch (...) {
            spdlog::set_level(spdlog::level::info);
        }
    }
    const char* style = std::getenv("KORVANE_LOG_STYLE");
    const std::string style_text = style != nullptr ? style : "";
    // The comparison is case-sensitive: "Never" matches neither word and gives automatic.
    const spdlog::color_mode mode = style_text == "never"    ? spdlog::color_mode::never
                                    : style_text == "always" ? spdlog::color_mode::always
                                                             : spdlog::color_mode::automatic;
    for (const auto& sink : log_target("korvane_lib")->sinks()) set_colour_mode(sink, mode);
}

}  // namespace korvane::shell
