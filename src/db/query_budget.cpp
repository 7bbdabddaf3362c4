#include "db/query_budget.hpp"

#include <sqlite3.h>

#include <mutex>

namespace korvane::db {

namespace {

// Virtual machine steps between two looks at the clock: a few microseconds of work, so a look costs
// little and a bound is met within a millisecond.
constexpr int kStepsPerCheck = 256;

// SQLite's own allocator, which the counting one below passes every request to.
sqlite3_mem_methods base_methods{};
thread_local std::int64_t thread_sqlite_bytes = 0;

void* counted_malloc(int bytes) {
    void* memory = base_methods.xMalloc(bytes);
    if (memory != nullptr) thread_sqlite_bytes += base_methods.xSize(memory);
    return memory;
}

void counted_free(void* memory) {
    if (memory == nullptr) return;
    thread_sqlite_bytes -= base_methods.xSize(memory);
    base_methods.xFree(memory);
}

void* counted_realloc(void* memory, int bytes) {
    const int before = base_methods.xSize(memory);
    void* moved = base_methods.xRealloc(memory, bytes);
    if (moved != nullptr) thread_sqlite_bytes += base_methods.xSize(moved) - before;
    return moved;
}

void count_sqlite_memory_per_thread() {
    sqlite3_mem_methods methods{};
    // Both refuse (SQLITE_MISUSE) once SQLite has started; the static below runs before anything can.
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &methods) != SQLITE_OK) return;
    base_methods = methods;
    methods.xMalloc = counted_malloc;
    methods.xFree = counted_free;
    methods.xRealloc = counted_realloc;
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) base_methods = {};
}

[[maybe_unused]] const bool configured_at_load = (configure_sqlite(), true);

}  // namespace

void configure_sqlite() {
    static std::once_flag counting;
    std::call_once(counting, count_sqlite_memory_per_thread);
    sqlite3_hard_heap_limit64(kSqliteHeapLimit);
}

std::int64_t sqlite_memory_of_this_thread() { return thread_sqlite_bytes; }

QueryBudget::QueryBudget(Connection& connection, const QueryLimits& limits)
    : connection_(connection),
      deadline_(std::chrono::steady_clock::now() + limits.time),
      memory_ceiling_(sqlite_memory_of_this_thread() + limits.memory_bytes) {
    sqlite3_progress_handler(connection_.handle(), kStepsPerCheck, &QueryBudget::check, this);
}

QueryBudget::~QueryBudget() { sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr); }

int QueryBudget::check(void* self) {
    auto& budget = *static_cast<QueryBudget*>(self);
    if (std::chrono::steady_clock::now() >= budget.deadline_) {
        budget.stop_ = Stop::time;
    } else if (sqlite_memory_of_this_thread() > budget.memory_ceiling_) {
        budget.stop_ = Stop::memory;
    }
    return budget.stop_ != Stop::none ? 1 : 0;
}

std::string QueryBudget::explain(std::string error) const {
    switch (stop_) {
        case Stop::time: return std::string(kQueryTimeError);
        case Stop::memory: return std::string(kQueryMemoryError);
        case Stop::none: break;
    }
    if (error == sqlite3_errstr(SQLITE_NOMEM)) return std::string(kQueryMemoryError);
    // An interruption can meet a statement inside SQLite's own work (connecting the full-text
    // table, say), which then reports a failure of that work instead.
    if (connection_.interrupted()) return std::string(kInterrupted);
    return error;
}

}  // namespace korvane::db
