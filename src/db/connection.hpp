#pragma once
// The one SQLite connection and a prepared statement over it. Both own their SQLite handle and release
// it when they go. Failures are the texts SQLite gives, read right after the failing call; the caller
// serialises all use of a connection (SQLite's own per-connection mutex is off).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/local_time.hpp"
#include "util/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::db {

// The failure of a statement stopped by Connection::interrupt or by a progress handler.
inline constexpr std::string_view kInterrupted = "interrupted";

// READWRITE | CREATE | URI | NOMUTEX.
inline constexpr int kOpenFlags = 0x8046;
inline constexpr int kBusyTimeoutMs = 5000;
// The longest a command waits for another program's lock on the database before it answers
// "database is locked": a reader inside SQLite, a writer with the program's own lock released.
inline constexpr std::chrono::milliseconds kCommandLockWait{2000};

class Connection {
public:
    // Opens (creating when missing) the database at `path`, with extended result codes and the busy
    // timeout. `clock` gives every time stamp that storage writes; it must outlive the connection.
    // A failure reads "{SQLite's message}: {path}".
    static Result<Connection> open(const std::string& path, const Clock& clock = system_clock());

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const { return handle_; }
    const Clock& clock() const { return *clock_; }

    // SQLite's message for the latest failure on this connection.
    std::string last_error() const;
    // The row id of the latest successful INSERT.
    std::int64_t last_insert_rowid() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // The file of the main database ("" for an in-memory one).
    std::string file_path() const;

    // How long a statement waits for another connection's lock before it fails with "database is
    // locked". Zero: it fails at once, so that whoever holds a lock of ours while it runs never
    // waits inside SQLite; the refusal is counted (busy_refusals) for a caller that waits outside.
    void set_busy_wait(std::chrono::milliseconds wait);
    // How many statements were refused at once for a lock another connection held (busy wait zero).
    std::uint64_t busy_refusals() const { return signals_->busy_refusals.load(); }

    // Ends the statement running on this connection and fails every later step with "interrupted"
    // until clear_interrupt(). Callable from any thread while another thread uses the connection.
    void interrupt();
    void clear_interrupt() { signals_->interrupted.store(false); }
    bool interrupted() const { return signals_->interrupted.load(); }

private:
    friend class Statement;
    struct Signals {
        std::atomic<bool> interrupted{false};
        std::atomic<std::uint64_t> busy_refusals{0};
    };
    Connection(sqlite3* handle, const Clock& clock)
        : handle_(handle), clock_(&clock), signals_(std::make_unique<Signals>()) {}
    sqlite3* handle_;
    const Clock* clock_;  // a pointer, not a reference, so that the connection can be moved into place
    // On the heap so that statements and SQLite's callbacks keep one address when the connection moves.
    std::unique_ptr<Signals> signals_;
};

// Runs SQL text of one or more statements, discarding any rows (pragmas, schema, BEGIN/COMMIT).
Status execute_batch(Connection& connection, std::string_view sql);

class Statement {
public:
    static Result<Statement> prepare(Connection& connection, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1, as in "?1". Texts are copied into the statement; an empty view
    // is the empty text, never NULL.
    Status bind(int index, std::string_view text);
    Status bind(int index, std::int64_t number);
    // Binds the values to ?1, ?2, ... in order; stops at the first failure.
    template <class... Values>
    Status bind_all(const Values&... values) {
        Status status = success();
        int index = 1;
        ((status = status ? bind(index++, values) : status), ...);
        return status;
    }

    // One step: true when a row is ready to read, false when the statement has finished.
    Result<bool> step();
    // Steps to the end, for statements whose rows (if any) are not wanted.
    Status run();

    // Typed readers of the current row, columns numbered from 0. A NULL where a value is required, a
    // value of another storage class, or text that is not UTF-8 is a column error.
    Result<std::int64_t> column_int64(int column) const;
    Result<std::optional<std::int64_t>> column_optional_int64(int column) const;
    Result<std::string> column_text(int column) const;
    Result<std::optional<std::string>> column_optional_text(int column) const;
    // A real number; an integer value is converted.
    Result<double> column_double(int column) const;

private:
    Statement(sqlite3* connection, sqlite3_stmt* handle, const std::atomic<bool>* interrupted)
        : connection_(connection), handle_(handle), interrupted_(interrupted) {}
    std::string column_error(int column, std::string_view problem) const;
    std::string column_kind_error(int column, std::string_view expected) const;
    std::string last_error() const;

    sqlite3* connection_;
    sqlite3_stmt* handle_;
    const std::atomic<bool>* interrupted_;
};

// Prepares `sql` and binds `values` to ?1, ?2, ... in order.
template <class... Values>
Result<Statement> prepare_bound(Connection& connection, std::string_view sql, const Values&... values) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return statement;
    if (auto bound = statement->bind_all(values...); !bound) return fail(bound.error());
    return statement;
}

// Prepares `sql`, binds `values` to ?1, ?2, ... and runs it to the end, for statements without rows.
template <class... Values>
Status run_bound(Connection& connection, std::string_view sql, const Values&... values) {
    auto statement = prepare_bound(connection, sql, values...);
    if (!statement) return fail(statement.error());
    return statement->run();
}

}  // namespace korvane::db
