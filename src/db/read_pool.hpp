#pragma once
// Connections that only read, beside the one shared connection that writes. With the write-ahead log
// a reader sees the last commit and waits for no writer, so a long search holds up neither the
// writes nor the other reads: each read takes a connection of its own from the pool.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "util/guarded.hpp"
#include "util/result.hpp"

namespace korvane::db {

// A call's right to go on reading. Cancelling it interrupts the statement the call is running on a
// pooled connection, and every later statement of the call fails with "interrupted".
class Cancellation {
public:
    void cancel();
    bool cancelled() const;

private:
    friend class ReadPool;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    // The connection the call is using, while it has one.
    Connection* running_ = nullptr;
};

// While it lives, the reads of the calling thread belong to `cancellation`.
class CancellationScope {
public:
    explicit CancellationScope(std::shared_ptr<Cancellation> cancellation);
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;
    ~CancellationScope();

private:
    std::shared_ptr<Cancellation> previous_;
};

class ReadPool {
public:
    // Opens connections to the database at `path` as reads need them, keeping at most `most` open.
    // While `writer` (the shared connection, when given) is poisoned, reads fail as its users do.
    ReadPool(std::string path, const Clock& clock, const Guarded<Connection>* writer = nullptr, std::size_t most = 4);
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    // One connection for one read, handed back when the lease goes.
    class Lease {
    public:
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        friend class ReadPool;
        Lease(ReadPool& pool, std::unique_ptr<Connection> connection, std::shared_ptr<Cancellation> cancellation);
        ReadPool* pool_;
        std::unique_ptr<Connection> connection_;
        std::shared_ptr<Cancellation> cancellation_;
    };

    // A free connection, opened when none is; waits while `most` are in use. Fails with SQLite's
    // text when a connection cannot be opened, and with kPoisonedLock while the writer is poisoned.
    Result<Lease> lock();

private:
    Result<Connection> open_reader() const;
    void give_back(std::unique_ptr<Connection> connection);

    const std::string path_;
    const Clock& clock_;
    const Guarded<Connection>* writer_;
    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
};

}  // namespace korvane::db
