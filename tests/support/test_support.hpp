#pragma once
// Shared test fixtures: a temporary folder, a settable clock, and a capture of log lines.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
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

// A clock that says what the test sets.
class FakeClock final : public Clock {
public:
    explicit FakeClock(LocalDateTime now = {}) : now_(now) {}
    LocalDateTime local_now() const override {
        const std::lock_guard<std::mutex> hold(mutex_);
        return now_;
    }
    void set(LocalDateTime now) {
        const std::lock_guard<std::mutex> hold(mutex_);
        now_ = now;
    }
    void advance(std::chrono::microseconds by) {
        const std::lock_guard<std::mutex> hold(mutex_);
        now_ += by;
    }

private:
    mutable std::mutex mutex_;
    LocalDateTime now_;
};

// Builds a local date-time from its parts: at(2025, 3, 9, 23, 59, 59).
LocalDateTime at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0);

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
