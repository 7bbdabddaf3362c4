#include "db/read_pool.hpp"

#include <utility>

namespace korvane::db {

namespace {

thread_local std::shared_ptr<Cancellation> current_cancellation;

}  // namespace

void Cancellation::cancel() {
    const std::lock_guard<std::mutex> hold(mutex_);
    cancelled_ = true;
    // Under the mutex the connection is still the call's: the lease hands it back only after
    // clearing it here, so no other call's statement is ever interrupted.
    if (running_ != nullptr) running_->interrupt();
}

bool Cancellation::cancelled() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return cancelled_;
}

CancellationScope::CancellationScope(std::shared_ptr<Cancellation> cancellation)
    : previous_(std::exchange(current_cancellation, std::move(cancellation))) {}

CancellationScope::~CancellationScope() { current_cancellation = std::move(previous_); }

ReadPool::ReadPool(std::string path, const Clock& clock, const Guarded<Connection>* writer, std::size_t most)
    : path_(std::move(path)), clock_(clock), writer_(writer), most_(most > 0 ? most : 1) {}

ReadPool::Lease::Lease(ReadPool& pool, std::unique_ptr<Connection> connection,
                       std::shared_ptr<Cancellation> cancellation)
    : pool_(&pool), connection_(std::move(connection)), cancellation_(std::move(cancellation)) {
    if (!cancellation_) return;
    const std::lock_guard<std::mutex> hold(cancellation_->mutex_);
    cancellation_->running_ = connection_.get();
    if (cancellation_->cancelled_) connection_->interrupt();
}

ReadPool::Lease::~Lease() {
    if (!connection_) return;  // moved from
    if (cancellation_) {
        const std::lock_guard<std::mutex> hold(cancellation_->mutex_);
        cancellation_->running_ = nullptr;
    }
    connection_->clear_interrupt();
    pool_->give_back(std::move(connection_));
}

Result<ReadPool::Lease> ReadPool::lock() {
    // A fault inside a write may have left its work half done: nobody reads it as if it were whole.
    if (writer_ != nullptr && writer_->poisoned()) return fail(std::string(kPoisonedLock));
    std::unique_ptr<Connection> connection;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        returned_.wait(hold, [&] { return !idle_.empty() || open_ < most_; });
        if (!idle_.empty()) {
            connection = std::move(idle_.back());
            idle_.pop_back();
        } else {
            ++open_;  // this thread opens it, outside the mutex
        }
    }
    if (!connection) {
        auto opened = open_reader();
        if (!opened) {
            const std::lock_guard<std::mutex> hold(mutex_);
            --open_;
            returned_.notify_one();
            return fail(opened.error());
        }
        connection = std::make_unique<Connection>(std::move(*opened));
    }
    return Lease(*this, std::move(connection), current_cancellation);
}

Result<Connection> ReadPool::open_reader() const {
    if (path_.empty()) return fail("no database file to read");
    auto connection = Connection::open(path_, clock_);
    if (!connection) return connection;
    connection->set_busy_wait(kCommandLockWait);
    // A reader that tried to write would take the writer's lock behind the program's back.
    if (auto reading = execute_batch(*connection, "PRAGMA query_only=1"); !reading) return fail(reading.error());
    return connection;
}

void ReadPool::give_back(std::unique_ptr<Connection> connection) {
    const std::lock_guard<std::mutex> hold(mutex_);
    idle_.push_back(std::move(connection));
    returned_.notify_one();
}

}  // namespace korvane::db
