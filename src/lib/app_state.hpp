#pragma once
// The one shared record through which commands and background tasks reach the database connection,
// the current settings and the summary scheduler's memory. Created once at start-up, it lives until
// the process ends. Every field sits behind its own poisonable lock (or is atomic).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "db/read_pool.hpp"
#include "settings/settings.hpp"
#include "util/guarded.hpp"
#include "util/local_time.hpp"

namespace korvane {

struct AppState {
    AppState(std::filesystem::path settings_file, std::shared_ptr<Guarded<db::Connection>> connection,
             Settings initial_settings)
        : settings_path(std::move(settings_file)),
          db(std::move(connection)),
          reads(readers_beside(*db)),
          settings(std::move(initial_settings)) {}

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Where save_settings writes "settings.json".
    const std::filesystem::path settings_path;
    // The one SQLite connection that writes. Whoever holds its lock must not wait inside SQLite for
    // another program's lock: its statements fail at once with "database is locked" instead, and the
    // caller waits, if at all, with the lock released.
    const std::shared_ptr<Guarded<db::Connection>> db;
    // Connections of their own for the commands that only read (searches, listings, statistics).
    const std::shared_ptr<db::ReadPool> reads;
    Guarded<Settings> settings;
    // The file's protected API key while it could not be revealed (its key source was unavailable at
    // start); "" otherwise. A save that brings "" for the key writes it back unchanged and tries to
    // reveal it again.
    Guarded<std::string> unrevealed_api_key;

    // The summary scheduler's memory, empty at start and never persisted.
    // The date key of the daily job last started ("%Y-%m-%d").
    Guarded<std::optional<std::string>> last_daily_run;
    // The week label of the weekly job last started ("2025-W07").
    Guarded<std::optional<std::string>> last_weekly_run;
    // No job starts before these. They are naive local date-times: a failed morning pass sets them to
    // its start plus 600 s counted on the local clock (a daylight-saving change inside those ten
    // minutes is not accounted for, which can only move the earliest retry by that change).
    Guarded<std::optional<LocalDateTime>> daily_retry_after;
    Guarded<std::optional<LocalDateTime>> weekly_retry_after;

    // True while an idle clean-up pass is fetching, cleaning and storing a batch.
    std::atomic<bool> idle_running{false};

private:
    // The read connections beside `connection`, which from now on refuses to wait for locks.
    static std::shared_ptr<db::ReadPool> readers_beside(Guarded<db::Connection>& connection) {
        auto held = connection.lock();
        if (!held) return std::make_shared<db::ReadPool>(std::string(), system_clock(), &connection);
        (*held)->set_busy_wait(std::chrono::milliseconds(0));
        return std::make_shared<db::ReadPool>((*held)->file_path(), (*held)->clock(), &connection);
    }
};

}  // namespace korvane
