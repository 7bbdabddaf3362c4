#include "db/fts_rekey.hpp"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "db/fts_index.hpp"
#include "db/row_reading.hpp"
#include "db/transaction.hpp"

namespace korvane::db {

namespace {

constexpr const char* kRowidFunction = "korvane_fts_rowid";

// An SQL NULL becomes an empty view. sqlite3_value_bytes, called after sqlite3_value_text, gives
// the byte length of the UTF-8 text just fetched.
std::string_view text_argument(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (text == nullptr) return {};
    return {text, std::size_t(sqlite3_value_bytes(value))};
}

// The argument count goes unused because the function is registered for exactly two arguments.
void rowid_function(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_result_int64(context, fts_rowid_for(text_argument(arguments[0]), text_argument(arguments[1])));
}

// fts_rowid_for as an SQL function of (doc_type, doc_id), while it lives.
class RowidFunction {
public:
    static Result<RowidFunction> install(Connection& connection) {
        // When registration fails, no object exists, so there is nothing to unregister.
        const int code = sqlite3_create_function_v2(connection.handle(), kRowidFunction, 2,
                                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, rowid_function,
                                                    nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) return fail(connection.last_error());
        return RowidFunction(connection);
    }
    // The moved-from object holds a null connection, so its destructor leaves the function
    // registered for the new owner.
    RowidFunction(RowidFunction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    RowidFunction& operator=(RowidFunction&&) = delete;
    ~RowidFunction() {
        if (connection_ != nullptr) {
            // Registering the same name and argument count with null callbacks removes the
            // function; its result is ignored.
            sqlite3_create_function_v2(connection_->handle(), kRowidFunction, 2, SQLITE_UTF8, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
        }
    }

private:
    explicit RowidFunction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

// True when every full-text row sits at its document's row id and there is one row per entry and
// summary.
Result<bool> rows_are_keyed(Connection& connection) {
    // A row counts as misplaced when a key column is not text or when its rowid differs from the
    // computed one; rebuild_rows writes both keys as texts.
    auto misplaced = single_number(connection,
                                   "SELECT count(*) FROM entries_fts WHERE typeof(doc_type) <> 'text' OR "
                                   "typeof(doc_id) <> 'text' OR rowid <> korvane_fts_rowid(doc_type, doc_id)");
    if (!misplaced) return fail(misplaced.error());
    if (*misplaced != 0) return false;
    // With no row misplaced, any difference from entries plus summaries means missing or extra
    // rows: for example, 10 entries, 3 summaries and 14 rows give 1, so the file is not keyed.
    auto unmatched = single_number(connection,
                                   "SELECT (SELECT count(*) FROM entries_fts) - (SELECT count(*) FROM entries) - "
                                   "(SELECT count(*) FROM summaries)");
    if (!unmatched) return fail(unmatched.error());
    return *unmatched == 0;
}

Result<std::string> table_declaration(Connection& connection) {
    // rebuild_rows needs this stored CREATE text before the drop, since dropping the table removes
    // it from sqlite_master.
    auto declaration = Statement::prepare(connection,
                                          "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'entries_fts'");
    if (!declaration) return fail(declaration.error());
    auto has_row = declaration->step();
    if (!has_row) return fail(has_row.error());
    if (!*has_row) return fail("no full-text table");
    return declaration->column_text(0);
}

// Drops the full-text table and creates it again with its own stored declaration (dropping is far
// quicker than deleting its rows one by one), then writes one row per entry and summary.
Status rebuild_rows(Connection& connection) {
    auto create = table_declaration(connection);
    if (!create) return fail(create.error());
    if (auto dropped = execute_batch(connection, "DROP TABLE entries_fts"); !dropped) return dropped;
    if (auto created = execute_batch(connection, *create); !created) return created;
    // CAST writes entry ids as decimal text, and COALESCE turns absent optional columns into "",
    // as FtsColumns expects. Summaries fill only summary_text and are keyed by their date.
    return execute_batch(connection,
                         "INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, "
                         "category, tags, summary_text) "
                         "SELECT korvane_fts_rowid('entry', id), 'entry', CAST(id AS TEXT), raw_content, "
                         "COALESCE(clean_content, ''), COALESCE(title, ''), COALESCE(category, ''), "
                         "COALESCE(tags, ''), '' FROM entries ORDER BY id;"
                         "INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, "
                         "category, tags, summary_text) "
                         "SELECT korvane_fts_rowid('summary', date), 'summary', date, '', '', '', '', '', content "
                         "FROM summaries ORDER BY date;");
}

}  // namespace

bool fts_rows_keyed(Connection& connection) {
    // A version that cannot be read counts as not marked, so callers never rely on row ids then.
    auto version = single_number(connection, "PRAGMA user_version");
    return version && *version >= kFtsKeyedVersion;
}

Status key_fts_rows_once(Connection& connection) {
    auto version = single_number(connection, "PRAGMA user_version");
    if (!version) return fail(version.error());
    // An already marked file returns here, before the function is installed or a transaction
    // opened.
    if (*version >= kFtsKeyedVersion) return success();

    // The function must outlive the transaction because its statements call it; it is unregistered
    // when `function` goes out of scope after in_transaction returns.
    auto function = RowidFunction::install(connection);
    if (!function) return fail(function.error());
    return in_transaction(connection, [&]() -> Status {
        auto keyed = rows_are_keyed(connection);
        if (!keyed) return fail(keyed.error());
        // A file whose rows are already in place is only marked, not rewritten.
        if (!*keyed) {
            if (auto rebuilt = rebuild_rows(connection); !rebuilt) return rebuilt;
        }
        return execute_batch(connection, "PRAGMA user_version = " + std::to_string(kFtsKeyedVersion));
    });
}

}  // namespace korvane::db
