#pragma once
// Faults injected into a real SQLite connection at the moment a statement that writes to one table is
// prepared: refusing it (SQLite then answers "not authorized"), or doing something else first, such
// as another connection taking the database's write lock; something done when a statement starts or
// ends; and a disk without room to grow.

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korvane::testing {

class WriteTrap {
public:
    // `action` is SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE; `on_write` answers whether to refuse.
    WriteTrap(sqlite3* connection, std::string table, int action, std::function<bool()> on_write)
        : connection_(connection), table_(std::move(table)), action_(action), on_write_(std::move(on_write)) {
        sqlite3_set_authorizer(connection_, &WriteTrap::authorize, this);
    }
    ~WriteTrap() { sqlite3_set_authorizer(connection_, nullptr, nullptr); }
    WriteTrap(const WriteTrap&) = delete;
    WriteTrap& operator=(const WriteTrap&) = delete;

    int sprung() const { return sprung_; }

private:
    static int authorize(void* self, int action, const char* table, const char*, const char*, const char*) {
        auto* trap = static_cast<WriteTrap*>(self);
        if (action != trap->action_ || table == nullptr || trap->table_ != table) return SQLITE_OK;
        ++trap->sprung_;
        return trap->on_write_() ? SQLITE_DENY : SQLITE_OK;
    }

    sqlite3* connection_;
    std::string table_;
    int action_;
    std::function<bool()> on_write_;
    int sprung_ = 0;
};

// Refuses every insert into the full-text table: the step that follows the row write of an entry, a
// clean-up result or a summary.
inline WriteTrap refuse_index_inserts(sqlite3* connection) {
    return WriteTrap(connection, "entries_fts", SQLITE_INSERT, [] { return true; });
}

// Runs `action` once, on the thread that runs the statement, at the start (SQLITE_TRACE_STMT) or the
// end (SQLITE_TRACE_PROFILE) of the first statement on `connection` whose text holds `part`;
// statements that SQLite runs inside another (a virtual table reading its settings) count too. The
// connection must be idle when the trap goes.
class StatementTrap {
public:
    StatementTrap(sqlite3* connection, unsigned event, std::string part, std::function<void()> action)
        : connection_(connection), event_(event), part_(std::move(part)), action_(std::move(action)) {
        sqlite3_trace_v2(connection_, event_, &StatementTrap::on_trace, this);
    }
    ~StatementTrap() { sqlite3_trace_v2(connection_, 0, nullptr, nullptr); }
    StatementTrap(const StatementTrap&) = delete;
    StatementTrap& operator=(const StatementTrap&) = delete;

    bool sprung() const { return sprung_; }

private:
    static int on_trace(unsigned event, void* self, void* statement, void* detail) {
        auto& trap = *static_cast<StatementTrap*>(self);
        if (trap.sprung_ || event != trap.event_) return 0;
        const char* text = event == SQLITE_TRACE_STMT ? static_cast<const char*>(detail)
                                                      : sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (text == nullptr || std::string_view(text).find(trap.part_) == std::string_view::npos) return 0;
        trap.sprung_ = true;
        trap.action_();
        return 0;
    }

    sqlite3* connection_;
    unsigned event_;
    std::string part_;
    std::function<void()> action_;
    bool sprung_ = false;
};

// While it lives, no connection opened in the process may grow its database file by one page: a disk
// that is full up to the files already there. Writes that fit in the pages the file has still go in.
class NoRoomToGrow {
public:
    NoRoomToGrow() { sqlite3_auto_extension(entry_point()); }
    ~NoRoomToGrow() { sqlite3_cancel_auto_extension(entry_point()); }
    NoRoomToGrow(const NoRoomToGrow&) = delete;
    NoRoomToGrow& operator=(const NoRoomToGrow&) = delete;

private:
    // SQLite raises a page limit below the file's size to that size.
    static int limit_pages(sqlite3* connection, const char**, const sqlite3_api_routines*) {
        return sqlite3_exec(connection, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
    }
    static void (*entry_point())() { return reinterpret_cast<void (*)()>(&limit_pages); }
};

}  // namespace korvane::testing
