#pragma once
// A bound on the time and the SQLite memory of one read-only call (a search, a listing): past either,
// SQLite stops the running statement and the call answers a text that says which bound it met, in
// place of SQLite's "interrupted". Every connection also caps SQLite's heap as a whole, so that even
// work outside any budget cannot take the machine's memory.

#include <chrono>
#include <cstdint>
#include <string>

#include "db/connection.hpp"

namespace korvane::db {

struct QueryLimits {
    std::chrono::milliseconds time{10'000};
    std::int64_t memory_bytes = std::int64_t{512} << 20;  // SQLite memory the call may add
};

inline constexpr std::int64_t kSqliteHeapLimit = std::int64_t{2} << 30;

inline constexpr std::string_view kQueryTimeError = "查询耗时过长，已停止：请换用更具体的词";
inline constexpr std::string_view kQueryMemoryError = "查询占用内存过多，已停止：请换用更具体的词";

// Makes SQLite count its memory per thread (sqlite_memory_of_this_thread), which it can only be told
// before it starts (this runs at load time and again from Connection::open, before any connection
// exists), and sets its process-wide heap limit to kSqliteHeapLimit (allocations past it fail as
// "out of memory"). Repeating it is harmless.
void configure_sqlite();

// SQLite memory allocated on the calling thread less the SQLite memory freed on it, since the thread
// began. Only differences mean anything.
std::int64_t sqlite_memory_of_this_thread();

// Installs a progress handler on the connection for its lifetime; a connection has one handler, so
// budgets do not nest.
//
// The memory bound is on what the call itself takes: the growth of sqlite_memory_of_this_thread while
// the budget lives, checked on the thread that steps the statements (SQLite does a statement's work on
// that thread, and a connection serves one call at a time). What other threads take at the same time
// (a large insert, another search) does not count. Memory the call frees that an earlier user of the
// connection took (pages of its cache) offsets what the call takes, so a call can exceed the bound by
// at most what its connection held when the call began.
class QueryBudget {
public:
    explicit QueryBudget(Connection& connection, const QueryLimits& limits = {});
    ~QueryBudget();
    QueryBudget(const QueryBudget&) = delete;
    QueryBudget& operator=(const QueryBudget&) = delete;

    // The error of a failed statement as the caller should report it: the budget's own text when the
    // budget stopped the statement or SQLite ran out of its heap, "interrupted" when the call was
    // interrupted (whatever the statement said then), `error` itself otherwise.
    std::string explain(std::string error) const;

private:
    enum class Stop { none, time, memory };
    static int check(void* self);

    Connection& connection_;
    std::chrono::steady_clock::time_point deadline_;
    std::int64_t memory_ceiling_;
    Stop stop_ = Stop::none;
};

}  // namespace korvane::db
