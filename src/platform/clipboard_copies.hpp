#pragma once
// Copies read as they are made. Where the desktop reports each new owner of the clipboard, its
// thread reads the copy at once, before the next copy replaces it (a copying program may end as
// soon as it loses the clipboard, and its text with it), and hands it to the capture loop in the
// order the copies were made.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/sleeper.hpp"

namespace korvane {

// The hand-off between the desktop's thread, which adds, and the capture loop, which takes and
// waits on wakeup() (raised by every addition). Thread-safe.
class CopyFeed {
public:
    // Copies not taken yet beyond this many are dropped, oldest first, so that a loop that has
    // ended cannot make them pile up for ever.
    static constexpr std::size_t kMostPending = 256;

    struct Taken {
        // Oldest first; nullopt for a copy without text (an image, a password manager's secret).
        std::vector<std::optional<std::string>> copies;
        // The clipboard may hold a copy that was not read when it was made (nothing has been read
        // since the watch began, or its owner did not answer in time): the loop reads it itself.
        bool read_clipboard = false;
    };

    void add(std::optional<std::string> copy);
    void read_later();
    Taken take();
    Wakeup& wakeup() { return wakeup_; }

private:
    std::mutex mutex_;
    std::vector<std::optional<std::string>> copies_;
    bool read_clipboard_ = true;  // what the clipboard held before anything was reported
    Wakeup wakeup_;
};

// Reads the clipboard once for each reported change, one read at a time: a change reported while a
// read is under way is read when that read ends (the clipboard then holds that copy, or a later
// one). Each read's text goes to the feed in turn. For the desktop's thread only.
class CopyReads {
public:
    // Starts read number `read`, which ends with finished(read, ...) or timed_out(read).
    using StartRead = std::function<void(std::uint64_t read)>;

    CopyReads(CopyFeed& feed, StartRead start_read) : feed_(feed), start_read_(std::move(start_read)) {}

    // The clipboard has a new owner (or none).
    void owner_changed();
    // Read `read` got this text (nullopt: none, or a secret). An answer after its time-out is
    // ignored: the read after it, or the loop's own, has taken its place.
    void finished(std::uint64_t read, std::optional<std::string> text);
    // Read `read` got no answer in time.
    void timed_out(std::uint64_t read);

private:
    void start();
    // Ends the read under way when it is `read`; false when it is not (an answer that came late).
    bool end(std::uint64_t read);

    CopyFeed& feed_;
    StartRead start_read_;
    std::uint64_t under_way_ = 0;  // 0: no read under way
    std::uint64_t last_started_ = 0;
    bool changed_since_ = false;  // a change was reported while the read under way was started
};

}  // namespace korvane
