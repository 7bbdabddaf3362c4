#pragma once
// The plain records that cross between storage, the background tasks and the commands. Fields stand
// in declaration order, which is the key order of their JSON forms (records_json.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct Entry {
    std::int64_t id = 0;
    std::string raw_content;
    std::optional<std::string> clean_content;
    std::optional<std::string> title;
    std::optional<std::string> category;
    std::optional<std::string> tags;  // JSON array text, e.g. ["a","b"]
    std::string source;
    bool processed = false;
    std::string created_at;
    std::optional<std::string> processed_at;

    friend bool operator==(const Entry&, const Entry&) = default;
};

struct SearchHit {
    std::string doc_type;  // "entry" or "summary"
    std::string doc_id;    // entry id in decimal digits, or the summary key
    std::string title;
    std::string content;
    std::string category;
    std::string tags;
    std::string source;
    std::string created_at;
    double rank = 0.0;

    friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

struct Summary {
    std::string date;  // "%Y-%m-%d" or an ISO-week label "2025-W07"
    std::string content;
    std::string markdown_path;
    std::string status;
    std::string created_at;

    friend bool operator==(const Summary&, const Summary&) = default;
};

struct Reminder {
    std::int64_t id = 0;
    std::string title;
    std::string note;
    std::string kind;  // "once", "daily" or "weekly"
    std::string time_of_day;
    std::optional<std::int64_t> weekday;  // 0 = Sunday .. 6 = Saturday
    std::optional<std::string> fire_date;
    std::string next_fire_at;
    bool enabled = true;
    std::optional<std::string> last_fired_at;
    std::string created_at;

    friend bool operator==(const Reminder&, const Reminder&) = default;
};

struct CategoryCount {
    std::string key;
    std::int64_t count = 0;

    friend bool operator==(const CategoryCount&, const CategoryCount&) = default;
};

struct TreeStats {
    std::int64_t total_entries = 0;
    std::vector<CategoryCount> by_category;
    std::vector<CategoryCount> by_source;
    std::vector<std::string> summary_dates;

    friend bool operator==(const TreeStats&, const TreeStats&) = default;
};

struct EntryPage {
    std::vector<Entry> entries;
    std::uint64_t total = 0;

    friend bool operator==(const EntryPage&, const EntryPage&) = default;
};

struct PendingEntry {
    std::int64_t id = 0;
    std::string raw_content;

    friend bool operator==(const PendingEntry&, const PendingEntry&) = default;
};

struct CleanResult {
    std::int64_t id = 0;
    std::string clean;
    std::string title;
    std::string category;
    std::vector<std::string> tags;

    friend bool operator==(const CleanResult&, const CleanResult&) = default;
};

}  // namespace korvane
