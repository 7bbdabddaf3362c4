/*
 * Tests the read pool and lock handling. A cancellation set on another thread interrupts a
 * reader's running statement through the scope that reader installed, and the pool's connection
 * then serves the next call normally. A call cancelled before it starts fails at its first step,
 * while cancelling a finished call's object changes nothing. Pool readers see only committed data
 * and cannot write. The shared connection refuses at once and counts the refusal when its busy
 * wait is zero. Each test uses StoreTest's directory, clock and connection, and opens the pool on
 * the same file.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db/read_pool.hpp"
#include "db/db_test_support.hpp"

namespace korvane::db::testing {
namespace {

// Counts without end: only an interruption stops it.
constexpr std::string_view kEndless =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";

class ReadPoolTest : public StoreTest {
protected:
    // The pool opens the file StoreTest's own connection uses, so rows written through db() are
    // the ones the pool reads.
    std::string path() const { return (dir.path() / "korvane.db").string(); }
};

TEST_F(ReadPoolTest, ACancelledCallHasItsRunningStatementInterruptedAndTheConnectionServesTheNextCallWhole) {
    // A pool of one connection, so the lease taken after the cancelled call must get back the very
    // connection that call used.
    ReadPool pool(path(), clock, nullptr, 1);
    auto cancellation = std::make_shared<Cancellation>();
    // Main waits on this promise before cancelling, so the cancel falls after the lease and
    // prepare; set_value runs on every path, or the wait would never return.
    std::promise<void> started;
    auto reading = std::async(std::launch::async, [&]() -> std::string {
        // The scope binds this thread's calls to the shared cancellation object, which is how the
        // cancel from the main thread reaches the statement.
        const CancellationScope scope(cancellation);
        auto lease = pool.lock();
        // A failed lease is turned into a failed Statement result, so the code below has one error
        // path.
        auto endless = lease ? Statement::prepare(**lease, kEndless) : Result<Statement>(fail(lease.error()));
        started.set_value();
        if (!endless) return endless.error();
        // kEndless never completes, so "finished" could only come back if the cancel were missed.
        auto row = endless->step();
        return row ? std::string("finished") : row.error();
    });
    started.get_future().wait();
    cancellation->cancel();
    EXPECT_EQ(reading.get(), "interrupted");

    // The one connection of the pool went back clean: a call of its own reads normally.
    auto lease = pool.lock();
    ASSERT_TRUE(lease.ok()) << lease.error();
    // count(*) always yields one row, even on an empty table, so a true step result proves the
    // statement ran to a row and was not cut short.
    auto count = Statement::prepare(**lease, "SELECT count(*) FROM entries");
    ASSERT_TRUE(count.ok()) << count.error();
    auto row = count->step();
    ASSERT_TRUE(row.ok()) << row.error();
    EXPECT_TRUE(*row);
}

TEST_F(ReadPoolTest, ACallCancelledBeforeItReadsFailsAtItsFirstStatementAndCancellingAFinishedCallTouchesNothing) {
    ReadPool pool(path(), clock, nullptr, 1);
    auto early = std::make_shared<Cancellation>();
    // Cancelled before any scope exists: lock and prepare still succeed, and only the first step
    // refuses.
    early->cancel();
    {
        const CancellationScope scope(early);
        auto lease = pool.lock();
        ASSERT_TRUE(lease.ok()) << lease.error();
        auto statement = Statement::prepare(**lease, "SELECT 1");
        ASSERT_TRUE(statement.ok());
        EXPECT_EQ(statement->step().error(), "interrupted");
    }
    // This scope ends before the cancel below, so cancelling it later must not reach a lease taken
    // outside any scope, even on the same connection.
    auto finished = std::make_shared<Cancellation>();
    {
        const CancellationScope scope(finished);
        auto lease = pool.lock();
        ASSERT_TRUE(lease.ok());
    }
    auto lease = pool.lock();  // the same connection, now without a call's scope
    ASSERT_TRUE(lease.ok());
    finished->cancel();
    auto statement = Statement::prepare(**lease, "SELECT 1");
    ASSERT_TRUE(statement.ok());
    EXPECT_TRUE(statement->step().ok());
}

TEST_F(ReadPoolTest, ReadersSeeTheLastCommitWhileAnotherConnectionHoldsTheWriteLockAndCannotWriteThemselves) {
    // One committed row exists before the pool opens.
    exec(db(), "INSERT INTO summaries (date, content, created_at) VALUES ('2025-03-08', 'a', '2025-03-09 10:00:00')");
    // BEGIN IMMEDIATE takes the write lock and leaves the second row uncommitted while the pool
    // reads.
    exec(db(), "BEGIN IMMEDIATE; INSERT INTO summaries (date, content, created_at) VALUES "
               "('2025-03-09', 'b', '2025-03-09 10:00:00')");
    ReadPool pool(path(), clock);
    auto lease = pool.lock();
    ASSERT_TRUE(lease.ok()) << lease.error();
    // 1 and not 2: the reader sees the last commit, not the open transaction's row.
    EXPECT_EQ(query_value(**lease, "SELECT count(*) FROM summaries"), "1");
    // The pool's connection is read-only, so the write fails with that message rather than waiting
    // on the held lock.
    EXPECT_EQ(execute_batch(**lease, "DELETE FROM summaries").error(), "attempt to write a readonly database");
    // Ends the transaction this test opened.
    exec(db(), "COMMIT");
}

TEST_F(ReadPoolTest, TheSharedConnectionRefusesAtOnceAndCountsItWhenAnotherConnectionHoldsTheLock) {
    auto other = Connection::open(path(), clock);
    ASSERT_TRUE(other.ok());
    exec(*other, "BEGIN IMMEDIATE");
    // With no busy wait the refusal comes at once instead of after the 5000 ms timeout that open
    // sets.
    db().set_busy_wait(std::chrono::milliseconds(0));
    // Compared with the count read just before, so the check holds whatever setup left in the
    // counter.
    const auto before = db().busy_refusals();
    EXPECT_EQ(execute_batch(db(), "DELETE FROM summaries").error(), "database is locked");
    EXPECT_EQ(db().busy_refusals(), before + 1);
    exec(*other, "COMMIT");
    // Once the other connection commits, the same statement goes through.
    EXPECT_TRUE(execute_batch(db(), "DELETE FROM summaries").ok());
}

}  // namespace
}  // namespace korvane::db::testing
