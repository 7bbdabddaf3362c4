/*
 * Wraps SQLite for the store: a Connection owns one sqlite3 handle, opened with fixed flags,
 * extended result codes, a busy timeout and the registered text functions, while a Statement owns
 * one prepared statement and keeps its connection's raw handle and a pointer to that connection's
 * interrupted flag. Every step checks the flag first, so interrupt() stops both the statement now
 * running and any stepped later. Column readers check SQLite's storage class before reading and
 * report mismatches in one "column N (name): problem" form. Texts must also be valid UTF-8 to
 * leave this layer.
 */
#include "db/connection.hpp"

#include <sqlite3.h>

#include <utility>

#include "db/query_budget.hpp"
#include "db/text_functions.hpp"
#include "util/utf8.hpp"

namespace korvane::db {

namespace {

// SQLite's message for the failure just reported on `connection`; falls back to the text of the code
// when the connection does not carry it (bind errors on some builds, a missing handle).
std::string error_text(sqlite3* connection, int code) {
    // When the connection's latest code is SQLITE_OK, its message would only say "not an error",
    // so the text of the code given is used instead.
    if (connection != nullptr && sqlite3_errcode(connection) != SQLITE_OK) {
        return sqlite3_errmsg(connection);
    }
    return sqlite3_errstr(code);
}

// The busy handler of a connection that must not wait: it counts the refusal and lets SQLite fail.
int refuse_busy(void* signals, int) {
    // Returning 0 makes SQLite give up at once with SQLITE_BUSY, and the counter records each such
    // refusal.
    static_cast<std::atomic<std::uint64_t>*>(signals)->fetch_add(1);
    return 0;
}

}  // namespace

Result<Connection> Connection::open(const std::string& path, const Clock& clock) {
    configure_sqlite();
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &handle, kOpenFlags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands back a handle even on failure; it carries the message and must be closed.
        std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        // Closing a null handle is a no-op, so this one call serves both the case with a handle
        // and the case without.
        sqlite3_close(handle);
        return fail(message + ": " + path);
    }
    // The handle is wrapped before the rest of the setup, so each early failure below closes it
    // through the destructor.
    Connection connection(handle, clock);
    sqlite3_extended_result_codes(handle, 1);
    if (sqlite3_busy_timeout(handle, kBusyTimeoutMs) != SQLITE_OK) return fail(connection.last_error());
    if (auto registered = register_text_functions(connection); !registered) return fail(registered.error());
    return connection;
}

// The source is left with a null handle, which its destructor's sqlite3_close ignores. signals_
// moves as a pointer, so a Statement's flag pointer keeps pointing at the same flag.
Connection::Connection(Connection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), clock_(other.clock_), signals_(std::move(other.signals_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before the other's is taken, so it is not leaked.
        sqlite3_close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        clock_ = other.clock_;
        signals_ = std::move(other.signals_);
    }
    return *this;
}

// Every statement is finalised by its own wrapper before this runs, so close does not refuse.
Connection::~Connection() { sqlite3_close(handle_); }

std::string Connection::last_error() const { return sqlite3_errmsg(handle_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }

std::int64_t Connection::changes() const { return sqlite3_changes(handle_); }

std::string Connection::file_path() const {
    // SQLite gives an empty or null name for a temporary or in-memory database, and null is mapped
    // to "".
    const char* path = sqlite3_db_filename(handle_, "main");
    return path != nullptr ? path : "";
}

void Connection::set_busy_wait(std::chrono::milliseconds wait) {
    // SQLite keeps one busy handler per connection. A zero or negative wait installs refuse_busy,
    // which fails at the first lock conflict, and a positive wait puts SQLite's own timeout
    // handler back in its place.
    if (wait.count() <= 0) {
        sqlite3_busy_handler(handle_, refuse_busy, &signals_->busy_refusals);
    } else {
        sqlite3_busy_timeout(handle_, int(wait.count()));
    }
}

void Connection::interrupt() {
    // The flag covers the gap between two statements, where sqlite3_interrupt alone would be lost.
    signals_->interrupted.store(true);
    sqlite3_interrupt(handle_);
}

Status execute_batch(Connection& connection, std::string_view sql) {
    const std::string text(sql);  // sqlite3_exec needs a terminated text
    char* message = nullptr;
    // sqlite3_exec runs each statement of the text in turn and stops at the first that fails.
    const int code = sqlite3_exec(connection.handle(), text.c_str(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        std::string error = message != nullptr ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        return fail(std::move(error));
    }
    return success();
}

Result<Statement> Statement::prepare(Connection& connection, std::string_view sql) {
    sqlite3_stmt* handle = nullptr;
    // The length is passed, so the view needs no terminator. Only the first statement in the text
    // is compiled, because the tail pointer is not asked for.
    const int code = sqlite3_prepare_v2(connection.handle(), sql.data(), int(sql.size()), &handle, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(handle);
        return fail(error_text(connection.handle(), code));
    }
    // The statement keeps the connection's raw handle and flag pointer, so the Connection must
    // outlive it.
    return Statement(connection.handle(), handle, &connection.signals_->interrupted);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      handle_(std::exchange(other.handle_, nullptr)),
      interrupted_(other.interrupted_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        connection_ = other.connection_;
        handle_ = std::exchange(other.handle_, nullptr);
        interrupted_ = other.interrupted_;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(handle_); }

std::string Statement::last_error() const { return sqlite3_errmsg(connection_); }

Status Statement::bind(int index, std::string_view text) {
    // SQLite binds NULL for a null data pointer, which an empty view may have.
    const char* data = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away right after
    // binding.
    const int code = sqlite3_bind_text64(handle_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK) return fail(error_text(connection_, code));
    return success();
}

Status Statement::bind(int index, std::int64_t number) {
    const int code = sqlite3_bind_int64(handle_, index, number);
    if (code != SQLITE_OK) return fail(error_text(connection_, code));
    return success();
}

Result<bool> Statement::step() {
    // Checked before every step, so once set, the flag fails each later step without touching
    // SQLite.
    if (interrupted_->load()) return fail(std::string(kInterrupted));
    const int code = sqlite3_step(handle_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return fail(error_text(connection_, code));
}

Status Statement::run() {
    // Steps until SQLITE_DONE, discarding any rows, and stops at the first error.
    for (;;) {
        auto has_row = step();
        if (!has_row) return fail(has_row.error());
        if (!*has_row) return success();
    }
}

namespace {

std::string_view storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "integer";
        case SQLITE_FLOAT: return "real";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "blob";
        default: return "null";
    }
}

}  // namespace

// The one form of every column error: "column {index} ({name}): {problem}".
std::string Statement::column_error(int column, std::string_view problem) const {
    const char* name = sqlite3_column_name(handle_, column);
    std::string text = "column " + std::to_string(column) + " (";
    text += name != nullptr ? name : "?";
    text += "): ";
    text += problem;
    return text;
}

std::string Statement::column_kind_error(int column, std::string_view expected) const {
    std::string problem = "expected ";
    problem += expected;
    problem += ", found ";
    problem += storage_class_name(sqlite3_column_type(handle_, column));
    return column_error(column, problem);
}

Result<std::int64_t> Statement::column_int64(int column) const {
    // No conversion is done. A column holding 3.0 fails with "column 0 (name): expected integer,
    // found real".
    if (sqlite3_column_type(handle_, column) != SQLITE_INTEGER) return fail(column_kind_error(column, "integer"));
    return static_cast<std::int64_t>(sqlite3_column_int64(handle_, column));
}

Result<std::optional<std::int64_t>> Statement::column_optional_int64(int column) const {
    const int type = sqlite3_column_type(handle_, column);
    if (type == SQLITE_NULL) return std::optional<std::int64_t>{};
    if (type != SQLITE_INTEGER) return fail(column_kind_error(column, "integer or null"));
    return std::optional<std::int64_t>{static_cast<std::int64_t>(sqlite3_column_int64(handle_, column))};
}

Result<std::string> Statement::column_text(int column) const {
    if (sqlite3_column_type(handle_, column) != SQLITE_TEXT) return fail(column_kind_error(column, "text"));
    // SQLite stores whatever bytes it is given as text; only valid UTF-8 may leave this layer.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    // The byte count is read after sqlite3_column_text so that it matches the pointer just
    // returned.
    const auto size = std::size_t(sqlite3_column_bytes(handle_, column));
    std::string text = bytes != nullptr ? std::string(bytes, size) : std::string();
    if (!is_valid_utf8(text)) return fail(column_error(column, "text is not valid UTF-8"));
    return text;
}

Result<std::optional<std::string>> Statement::column_optional_text(int column) const {
    const int type = sqlite3_column_type(handle_, column);
    if (type == SQLITE_NULL) return std::optional<std::string>{};
    if (type != SQLITE_TEXT) return fail(column_kind_error(column, "text or null"));
    // Going through column_text repeats the type check but also applies the UTF-8 check.
    auto text = column_text(column);
    if (!text) return fail(text.error());
    return std::optional<std::string>{std::move(*text)};
}

Result<double> Statement::column_double(int column) const {
    const int type = sqlite3_column_type(handle_, column);
    // Integers are accepted and widened to double, while text, blob and NULL are refused.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return fail(column_kind_error(column, "real"));
    return sqlite3_column_double(handle_, column);
}

}  // namespace korvane::db
