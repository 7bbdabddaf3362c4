#pragma once
// Stepping a statement through its rows with a row reader. A listing gives every row or the error of
// its first bad row, never a partial list.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "util/result.hpp"

namespace korvane::db {

// The first column of the statement's one row, as a number.
inline Result<std::int64_t> single_number(Statement& statement) {
    auto row = statement.step();
    if (!row) return fail(row.error());
    if (!*row) return fail("Query returned no rows");
    return statement.column_int64(0);
}

inline Result<std::int64_t> single_number(Connection& connection, std::string_view sql) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return fail(statement.error());
    return single_number(*statement);
}

// `read_row(const Statement&)` returns Result<Row>.
template <class ReadRow>
auto read_all_rows(Statement& statement, ReadRow read_row)
    -> Result<std::vector<std::decay_t<decltype(*read_row(statement))>>> {
    using Row = std::decay_t<decltype(*read_row(statement))>;
    std::vector<Row> rows;
    for (;;) {
        auto has_row = statement.step();
        if (!has_row) return fail(has_row.error());
        if (!*has_row) return rows;
        auto row = read_row(statement);
        if (!row) return fail(row.error());
        rows.push_back(std::move(*row));
    }
}

// The first row read with `read_row`, or none when the statement yields no row.
template <class ReadRow>
auto read_first_row(Statement& statement, ReadRow read_row)
    -> Result<std::optional<std::decay_t<decltype(*read_row(statement))>>> {
    using Row = std::decay_t<decltype(*read_row(statement))>;
    auto has_row = statement.step();
    if (!has_row) return fail(has_row.error());
    if (!*has_row) return std::optional<Row>{};
    auto row = read_row(statement);
    if (!row) return fail(row.error());
    return std::optional<Row>{std::move(*row)};
}

}  // namespace korvane::db
