#include "db/transaction.hpp"

#include <sqlite3.h>

namespace korvane::db {

namespace {

constexpr std::string_view kSavepoint = "korvane_write";

bool in_open_transaction(const Connection& connection) { return sqlite3_get_autocommit(connection.handle()) == 0; }

}  // namespace

Result<Transaction> Transaction::begin(Connection& connection) {
    const bool nested = in_open_transaction(connection);
    const std::string sql = nested ? "SAVEPOINT " + std::string(kSavepoint) : std::string("BEGIN IMMEDIATE");
    if (auto begun = execute_batch(connection, sql); !begun) return fail(begun.error());
    return Transaction(connection, nested);
}

Transaction::~Transaction() { roll_back(); }

Status Transaction::commit() {
    if (connection_ == nullptr) return fail("the transaction is already over");
    const std::string sql = nested_ ? "RELEASE " + std::string(kSavepoint) : std::string("COMMIT");
    auto committed = execute_batch(*connection_, sql);
    // A COMMIT that fails (a full disk, an I/O error) may leave the transaction open; what it wrote
    // must not ride along with whatever the connection commits next.
    if (!committed) roll_back();
    connection_ = nullptr;
    return committed;
}

void Transaction::roll_back() {
    Connection* const connection = std::exchange(connection_, nullptr);
    if (connection == nullptr) return;
    // After some failures (a full disk, an interrupt) SQLite has rolled the whole transaction back
    // already; there is then nothing left to undo, and a ROLLBACK would only fail.
    if (!in_open_transaction(*connection)) return;
    if (nested_) {
        const std::string name(kSavepoint);
        (void)execute_batch(*connection, "ROLLBACK TO " + name + "; RELEASE " + name);
    } else {
        (void)execute_batch(*connection, "ROLLBACK");
    }
}

}  // namespace korvane::db
