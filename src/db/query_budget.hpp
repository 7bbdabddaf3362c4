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

// Sets SQLite's process-wide heap limit to kSqliteHeapLimit (allocations past it fail as "out of
// memory"); repeating it is harmless.
void cap_sqlite_heap();

// Installs a progress handler on the connection for its lifetime; a connection has one handler, so
// budgets do not nest.
class QueryBudget {
public:
    explicit QueryBudget(Connection& connection, const QueryLimits& limits = {});
    ~QueryBudget();
    QueryBudget(const QueryBudget&) = delete;
    QueryBudget& operator=(const QueryBudget&) = delete;

    // The error of a failed statement as the caller should report it: the budget's own text when the
    // budget stopped the statement or SQLite ran out of its heap, `error` itself otherwise.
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
