#pragma once
// How a background task runs one storage operation on the shared connection: under the database
// mutex, held for that one operation only.

#include <utility>

#include "db/connection.hpp"
#include "util/guarded.hpp"

namespace korvane::db {

// Runs `operation(Connection&)`, which returns a Result, under the lock. A poisoned lock gives
// kPoisonedLock without running it; an exception leaving the operation poisons the lock for good.
template <class Operation>
auto with_db(Guarded<Connection>& db, Operation&& operation) {
    return with_locked(db, std::forward<Operation>(operation));
}

}  // namespace korvane::db
