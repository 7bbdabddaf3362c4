#include "db/query_budget.hpp"

#include <sqlite3.h>

namespace korvane::db {

namespace {

// Virtual machine steps between two looks at the clock: a few microseconds of work, so a look costs
// little and a bound is met within a millisecond.
constexpr int kStepsPerCheck = 256;

}  // namespace

void cap_sqlite_heap() { sqlite3_hard_heap_limit64(kSqliteHeapLimit); }

QueryBudget::QueryBudget(Connection& connection, const QueryLimits& limits)
    : connection_(connection),
      deadline_(std::chrono::steady_clock::now() + limits.time),
      memory_ceiling_(sqlite3_memory_used() + limits.memory_bytes) {
    sqlite3_progress_handler(connection_.handle(), kStepsPerCheck, &QueryBudget::check, this);
}

QueryBudget::~QueryBudget() { sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr); }

int QueryBudget::check(void* self) {
    auto& budget = *static_cast<QueryBudget*>(self);
    if (std::chrono::steady_clock::now() >= budget.deadline_) {
        budget.stop_ = Stop::time;
    } else if (sqlite3_memory_used() > budget.memory_ceiling_) {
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
    return error;
}

}  // namespace korvane::db
