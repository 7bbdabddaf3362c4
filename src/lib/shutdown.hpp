#pragma once
// Ending the program without losing what it has accepted. Once the end begins no new command or
// store is taken; the writes already taken (the commands queued for the writer, a clipboard capture
// being stored) each hold a pass, and the process ends when the last pass is gone or after a bounded
// wait, whichever comes first. Reads and calls to the chat service take no pass: nothing waits for
// them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct App;

// The answer to a command that comes once the program is ending.
inline constexpr std::string_view kEndingText = "栖语匣正在退出，命令未执行";

// How long the end waits for the writes already accepted.
inline constexpr std::chrono::seconds kShutdownWait{10};

class Shutdown {
public:
    // While it lives, the end waits for the work it names. Empty when made without a Shutdown.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() { release(); }

    private:
        friend class Shutdown;
        Pass(Shutdown* owner, std::list<std::string>::iterator slot) : owner_(owner), slot_(slot) {}
        void release() noexcept;

        Shutdown* owner_ = nullptr;
        std::list<std::string>::iterator slot_;
    };

    Shutdown() = default;
    Shutdown(const Shutdown&) = delete;
    Shutdown& operator=(const Shutdown&) = delete;

    // A pass for the work `what` (a command's name, "clipboard capture"), or nothing once the end
    // has begun.
    std::optional<Pass> admit(std::string_view what);
    bool ending() const;
    // What holds a pass now, in the order it was accepted.
    std::vector<std::string> unfinished() const;

    // Takes nothing more from now on, then waits until every pass is gone, at most `limit`. Returns
    // what still held a pass when the wait gave up, in the order it was accepted; empty when
    // everything finished.
    std::vector<std::string> close_and_wait(std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool ending_ = false;
    std::list<std::string> running_;
};

// A pass from the program's Shutdown, or an empty pass when the handle has none (tests, tools).
std::optional<Shutdown::Pass> admit_work(const App& app, std::string_view what);

// The end of the program, before the process goes: stops taking work, waits at most `limit` for
// what was accepted, and when the wait runs out logs one warning naming what was given up. True
// when everything finished.
bool finish_accepted_work(Shutdown& shutdown, std::chrono::milliseconds limit = kShutdownWait);

}  // namespace korvane
