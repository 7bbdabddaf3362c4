#pragma once
// A unit of writing: everything done between begin and commit is stored together or not at all.
// A transaction that goes out of scope without a successful commit is rolled back, so an early return
// on a failure undoes what came before it.

#include <utility>

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

class Transaction {
public:
    // Starts a write transaction. The write lock is taken here (BEGIN IMMEDIATE), so no statement
    // inside waits for it halfway through. Inside a transaction that is already open this opens a
    // savepoint instead: an operation that keeps its own writes together can also be part of a
    // larger one, which then decides for all of it.
    static Result<Transaction> begin(Connection& connection);

    Transaction(Transaction&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)), nested_(other.nested_) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Makes the writes permanent (or part of the enclosing transaction). On failure everything is
    // rolled back and the error is returned; either way the transaction is over.
    Status commit();

private:
    Transaction(Connection& connection, bool nested) : connection_(&connection), nested_(nested) {}
    void roll_back();

    Connection* connection_;  // null once committed, rolled back or moved from
    bool nested_;
};

// Runs `operation()`, which returns a Result or Status, inside one transaction: committed when the
// operation succeeds, rolled back when it fails or when the commit fails.
template <class Operation>
auto in_transaction(Connection& connection, Operation&& operation) -> decltype(operation()) {
    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    auto result = std::forward<Operation>(operation)();
    if (!result) return result;
    if (auto committed = transaction->commit(); !committed) return fail(committed.error());
    return result;
}

}  // namespace korvane::db
