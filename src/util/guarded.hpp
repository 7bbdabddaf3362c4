#pragma once
// A value behind a blocking mutex that remembers a failure: when a holder leaves its locked section
// by an exception, the mutex is marked poisoned for good and every later lock learns it.

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "util/result.hpp"

namespace korvane {

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Lock {
    public:
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_entry_(other.exceptions_at_entry_) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ && std::uncaught_exceptions() > exceptions_at_entry_) {
                owner_->poisoned_.store(true);
            }
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        Lock(Guarded* owner, std::unique_lock<std::mutex> lock)
            : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    // Blocks until the mutex is free; fails with kPoisonedLock (and releases it) when poisoned.
    Result<Lock> lock() {
        std::unique_lock<std::mutex> held(mutex_);
        if (poisoned_.load()) return fail(std::string(kPoisonedLock));
        return Lock(this, std::move(held));
    }

    bool poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

// Runs one operation on the guarded value under its lock. The operation returns a Result; a poisoned
// lock gives kPoisonedLock without running it. An exception leaving `op` poisons the lock and goes on
// unwinding to the caller, whose task it ends.
template <class T, class Op>
auto with_locked(Guarded<T>& guarded, Op&& op) -> decltype(op(std::declval<T&>())) {
    auto held = guarded.lock();
    if (!held) return fail(held.error());
    return op(**held);
}

}  // namespace korvane
