#include "platform/clipboard_copies.hpp"

#include <utility>

namespace korvane {

void CopyFeed::add(std::optional<std::string> copy) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (copies_.size() >= kMostPending) copies_.erase(copies_.begin());
        copies_.push_back(std::move(copy));
        // Read after whatever went unread before it: the clipboard holds this copy now, or a later one.
        read_clipboard_ = false;
    }
    wakeup_.raise();
}

void CopyFeed::read_later() {
    const std::lock_guard<std::mutex> hold(mutex_);
    read_clipboard_ = true;
}

CopyFeed::Taken CopyFeed::take() {
    const std::lock_guard<std::mutex> hold(mutex_);
    Taken taken{std::move(copies_), read_clipboard_};
    copies_.clear();
    read_clipboard_ = false;
    return taken;
}

void CopyReads::owner_changed() {
    if (under_way_ != 0) {
        changed_since_ = true;
        return;
    }
    start();
}

void CopyReads::finished(std::uint64_t read, std::optional<std::string> text) {
    if (!end(read)) return;
    feed_.add(std::move(text));
    if (changed_since_) start();
}

void CopyReads::timed_out(std::uint64_t read) {
    if (!end(read)) return;
    // A change since then is read now and finds what the clipboard holds; otherwise the copy that
    // did not answer is still there, for the loop to try.
    if (changed_since_) {
        start();
    } else {
        feed_.read_later();
    }
}

void CopyReads::start() {
    changed_since_ = false;
    under_way_ = ++last_started_;
    // The read may end before this returns (the program's own copy is answered in place).
    start_read_(under_way_);
}

bool CopyReads::end(std::uint64_t read) {
    if (read == 0 || read != under_way_) return false;
    under_way_ = 0;
    return true;
}

}  // namespace korvane
