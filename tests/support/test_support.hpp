#pragma once
// Shared test fixtures: a temporary folder, a settable clock, and a capture of log lines.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "util/local_time.hpp"

namespace korvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A clock that says what the test sets. Its offset from UTC is that of the process's zone (TZ) at
// the local time set, the first one in the hour that a change back repeats, unless the test sets it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(LocalDateTime now = {}) : now_(now) {}
    ZonedTime zoned_now() const override {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (utc_offset_) return ZonedTime{now_, *utc_offset_};
        const Instant instant = resolve_local_time(now_).earliest;
        return ZonedTime{now_, std::chrono::duration_cast<std::chrono::seconds>(now_ - instant)};
    }
    void set(LocalDateTime now, std::optional<std::chrono::seconds> utc_offset = std::nullopt) {
        const std::lock_guard<std::mutex> hold(mutex_);
        now_ = now;
        utc_offset_ = utc_offset;
    }
    void advance(std::chrono::microseconds by) {
        const std::lock_guard<std::mutex> hold(mutex_);
        now_ += by;
    }

private:
    mutable std::mutex mutex_;
    LocalDateTime now_;
    std::optional<std::chrono::seconds> utc_offset_;
};

// Builds a local date-time from its parts: at(2025, 3, 9, 23, 59, 59).
LocalDateTime at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0);

// Sets TZ for the life of the object and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Records every log line written while it lives, as "target|level|message".
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace korvane::testing
