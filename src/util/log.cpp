/*
 * Hands out named spdlog loggers that all write into one distribution sink, which starts with a
 * coloured stderr sink and can have further sinks added or removed at run time. Lookup and
 * registration in spdlog's registry happen under one mutex, so two threads asking for the same new
 * target get one logger and never register a name twice.
 */
#include "util/log.hpp"

#include <mutex>
#include <string>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace korvane {

namespace {

std::shared_ptr<spdlog::sinks::dist_sink_mt>& shared_sink() {
    static auto sink = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        return dist;
    }();
    return sink;
}

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::shared_ptr<spdlog::logger> log_target(std::string_view target) {
    const std::lock_guard<std::mutex> hold(registry_mutex());
    const std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
    logger->set_level(spdlog::get_level());
    spdlog::register_logger(logger);
    return logger;
}

void add_log_sink(spdlog::sink_ptr sink) { shared_sink()->add_sink(std::move(sink)); }

void remove_log_sink(const spdlog::sink_ptr& sink) { shared_sink()->remove_sink(sink); }

}  // namespace korvane
