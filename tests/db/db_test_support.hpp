#pragma once
// Helpers for the storage tests: a freshly initialised file database with a settable clock, and a
// plain reader of query results for looking at what was stored.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/schema.hpp"
#include "support/test_support.hpp"

namespace korvane::db::testing {

using korvane::testing::at;
using korvane::testing::FakeClock;
using korvane::testing::TempDir;

using Rows = std::vector<std::vector<std::string>>;

// Every row of `sql`, each column as text; NULL reads as "NULL".
inline Rows query(Connection& connection, const std::string& sql) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(connection.handle()) << " in " << sql;
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            row.emplace_back(text != nullptr ? std::string(text, std::size_t(sqlite3_column_bytes(statement, i)))
                                             : std::string("NULL"));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

// The single value of a one-row, one-column query.
inline std::string query_value(Connection& connection, const std::string& sql) {
    const Rows rows = query(connection, sql);
    if (rows.size() != 1 || rows[0].size() != 1) {
        ADD_FAILURE() << "expected one value from " << sql;
        return {};
    }
    return rows[0][0];
}

inline void exec(Connection& connection, const std::string& sql) {
    const Status done = execute_batch(connection, sql);
    ASSERT_TRUE(done.ok()) << done.error() << " in " << sql;
}

// A file database with the schema, whose time stamps come from `clock`.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Connection::open((dir.path() / "korvane.db").string(), clock);
        ASSERT_TRUE(opened.ok()) << opened.error();
        connection.emplace(std::move(*opened));
        const Status initialised = init_db(*connection);
        ASSERT_TRUE(initialised.ok()) << initialised.error();
    }

    Connection& db() { return *connection; }

    TempDir dir;
    FakeClock clock{at(2025, 3, 9, 10, 0, 0)};
    std::optional<Connection> connection;
};

}  // namespace korvane::db::testing
