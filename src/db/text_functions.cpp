/*
 * Implements the contains_text SQL function and the matching it uses. For each statement the
 * needle (argument 0) is folded once with fold_ascii and handed to SQLite as auxdata, so later
 * rows can reuse it. Each non-NULL text argument is then tested in turn: with contains_folded when
 * the needle holds an ASCII letter, and with memmem on the text cut at its first NUL otherwise.
 * contains_folded finds candidate starts with memchr, once for each case of the needle's first
 * byte, and compares the rest folded. register_text_functions installs the function on one
 * connection.
 */
#include "db/text_functions.hpp"

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace korvane::db {

namespace {

// Only A-Z and a-z change, so bytes of multi-byte UTF-8 characters (all at or above 0x80) pass
// through and match only themselves.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A byte is a letter exactly when its two cases differ. For example, "2024" has none, so it is
// matched byte for byte with memmem.
bool has_ascii_letter(std::string_view text) {
    for (const char c : text) {
        if (lower_ascii(c) != upper_ascii(c)) return true;
    }
    return false;
}

// `text` must have at least folded_needle.size() readable bytes; contains_folded ensures this by
// never starting a candidate at or past `last`.
bool equal_folded_at(const char* text, std::string_view folded_needle) {
    for (std::size_t i = 0; i < folded_needle.size(); ++i) {
        if (lower_ascii(text[i]) != folded_needle[i]) return false;
    }
    return true;
}

// The next position at or after `from` whose byte is `c`, or `end`.
const char* next_byte(const char* from, const char* end, char c) {
    if (from >= end) return end;
    const void* found = std::memchr(from, static_cast<unsigned char>(c), std::size_t(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The needle of one statement, folded once and kept by SQLite beside the statement's argument.
struct Needle {
    std::string folded;
    bool any_case = false;  // the needle holds an ASCII letter
};

// Wrapping the pointer makes the Needle's own destructor run when SQLite releases the auxdata.
void free_needle(void* needle) { std::unique_ptr<Needle> owned(static_cast<Needle*>(needle)); }

void contains_text_function(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // A missing or NULL needle gives NULL, not 0.
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // Slot 0 belongs to argument 0, and SQLite may keep it from row to row while that argument
    // stays the same; when it is gone, the needle is folded again.
    auto* needle = static_cast<Needle*>(sqlite3_get_auxdata(context, 0));
    if (needle == nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const std::string_view text(bytes != nullptr ? bytes : "", std::size_t(sqlite3_value_bytes(argv[0])));
        auto made = std::make_unique<Needle>(Needle{fold_ascii(text), has_ascii_letter(text)});
        needle = made.get();
        // SQLite owns the needle from here on, and frees it at once when it cannot keep it.
        sqlite3_set_auxdata(context, 0, made.release(), free_needle);
        // The pointer is read back rather than taken from `made`, because SQLite may already have
        // freed it; null here is reported as out of memory.
        needle = static_cast<Needle*>(sqlite3_get_auxdata(context, 0));
        if (needle == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    // The first text that matches ends the call, so later arguments are never converted to text.
    for (int i = 1; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        // A null from sqlite3_value_text counts as a memory failure only when the connection says
        // so; otherwise the text is read as empty.
        if (bytes == nullptr) {
            if (sqlite3_errcode(sqlite3_context_db_handle(context)) == SQLITE_NOMEM) {
                sqlite3_result_error_nomem(context);
                return;
            }
            bytes = "";
        }
        const std::string_view text(bytes, std::size_t(sqlite3_value_bytes(argv[i])));
        // Only the memmem branch uses `read`; contains_folded does its own cut at NUL.
        const std::string_view read = up_to_nul(text);
        const bool found = needle->any_case ? contains_folded(text, needle->folded)
                                            : memmem(read.data(), read.size(), needle->folded.data(),
                                                     needle->folded.size()) != nullptr;
        if (found) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

}  // namespace

std::string fold_ascii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = lower_ascii(c);
    return folded;
}

bool contains_folded(std::string_view whole_text, std::string_view folded_needle) {
    const std::string_view text = up_to_nul(whole_text);
    // An empty needle is held even by an empty text.
    if (folded_needle.empty()) return true;
    if (text.size() < folded_needle.size()) return false;
    // For example, text "abcde" and needle "cd" give last = data + 4, so the starts tried are 0 to
    // 3.
    const char* const last = text.data() + (text.size() - folded_needle.size()) + 1;  // one past the last start
    const char lower = folded_needle[0];
    const char upper = upper_ascii(lower);
    // Candidates are found with memchr, once per case of the first byte.
    const char* next_lower = next_byte(text.data(), last, lower);
    // A first byte that is not a letter has one case; `last` keeps the upper stream from ever
    // being chosen.
    const char* next_upper = lower == upper ? last : next_byte(text.data(), last, upper);
    while (next_lower < last || next_upper < last) {
        // Both streams ascend, so taking the nearer candidate visits every start in order.
        const char* at = next_lower < next_upper ? next_lower : next_upper;
        // The first byte already matched through memchr, so only the rest is compared.
        if (equal_folded_at(at + 1, folded_needle.substr(1))) return true;
        if (at == next_lower) next_lower = next_byte(at + 1, last, lower);
        if (at == next_upper) next_upper = next_byte(at + 1, last, upper);
    }
    return false;
}

Status register_text_functions(Connection& connection) {
    // -1 accepts any number of arguments, which the function needs to take several texts.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(connection.handle(), "contains_text", -1, flags, nullptr, contains_text_function,
                                   nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(connection.last_error());
    }
    return success();
}

}  // namespace korvane::db
