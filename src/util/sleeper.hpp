#pragma once
// Waiting goes through this interface so that tests can record waits instead of sleeping.

#include <chrono>
#include <thread>

namespace korvane {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class ThreadSleeper final : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace korvane
