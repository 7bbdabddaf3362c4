/*
 * Writes each record as one JSON object through json::Writer, one key per field in declaration
 * order, with camelCase names. Optional fields go through optional_string or optional_integer.
 * Arrays of records go through write_array, which calls the single-record overload for each
 * element. TreeStats and EntryPage nest such arrays by calling the span overloads for their vector
 * fields, so an inner list is written the same way as a top-level one.
 */
#include "records/records_json.hpp"

namespace korvane {

namespace {

// Used by every span overload: each element is written by the write_json overload for its record
// type, and an empty span still produces "[]".
template <class Record>
void write_array(json::Writer& out, std::span<const Record> records) {
    out.begin_array();
    for (const Record& record : records) write_json(out, record);
    out.end_array();
}

}  // namespace

void write_json(json::Writer& out, const Entry& entry) {
    out.begin_object();
    // The id is a signed 64-bit integer, so it is written with integer() rather than number().
    out.key("id").integer(entry.id);
    out.key("rawContent").string(entry.raw_content);
    out.key("cleanContent").optional_string(entry.clean_content);
    out.key("title").optional_string(entry.title);
    out.key("category").optional_string(entry.category);
    // The stored array text travels as a string; the page parses it itself.
    out.key("tags").optional_string(entry.tags);
    out.key("source").string(entry.source);
    out.key("processed").boolean(entry.processed);
    out.key("createdAt").string(entry.created_at);
    out.key("processedAt").optional_string(entry.processed_at);
    out.end_object();
}

void write_json(json::Writer& out, const SearchHit& hit) {
    out.begin_object();
    out.key("docType").string(hit.doc_type);
    out.key("docId").string(hit.doc_id);
    out.key("title").string(hit.title);
    out.key("content").string(hit.content);
    out.key("category").string(hit.category);
    out.key("tags").string(hit.tags);
    out.key("source").string(hit.source);
    out.key("createdAt").string(hit.created_at);
    // rank is a double, so it goes through number(); every other field of a hit is text.
    out.key("rank").number(hit.rank);
    out.end_object();
}

void write_json(json::Writer& out, const Summary& summary) {
    out.begin_object();
    out.key("date").string(summary.date);
    out.key("content").string(summary.content);
    out.key("markdownPath").string(summary.markdown_path);
    out.key("status").string(summary.status);
    out.key("createdAt").string(summary.created_at);
    out.end_object();
}

void write_json(json::Writer& out, const Reminder& reminder) {
    out.begin_object();
    out.key("id").integer(reminder.id);
    out.key("title").string(reminder.title);
    out.key("note").string(reminder.note);
    out.key("kind").string(reminder.kind);
    out.key("timeOfDay").string(reminder.time_of_day);
    // When no weekday is set, the value is null, and the key is still written.
    out.key("weekday").optional_integer(reminder.weekday);
    out.key("fireDate").optional_string(reminder.fire_date);
    out.key("nextFireAt").string(reminder.next_fire_at);
    out.key("enabled").boolean(reminder.enabled);
    out.key("lastFiredAt").optional_string(reminder.last_fired_at);
    out.key("createdAt").string(reminder.created_at);
    out.end_object();
}

void write_json(json::Writer& out, const CategoryCount& count) {
    out.begin_object();
    out.key("key").string(count.key);
    out.key("count").integer(count.count);
    out.end_object();
}

void write_json(json::Writer& out, const TreeStats& stats) {
    out.begin_object();
    out.key("totalEntries").integer(stats.total_entries);
    out.key("byCategory");
    // The vector is wrapped in a span to reach the array overload, because write_json has no
    // overload that takes a vector.
    write_json(out, std::span<const CategoryCount>(stats.by_category));
    out.key("bySource");
    write_json(out, std::span<const CategoryCount>(stats.by_source));
    // The dates are plain strings with no record type, so this array is written inline.
    out.key("summaryDates").begin_array();
    for (const std::string& date : stats.summary_dates) out.string(date);
    out.end_array();
    out.end_object();
}

void write_json(json::Writer& out, const EntryPage& page) {
    out.begin_object();
    out.key("entries");
    write_json(out, std::span<const Entry>(page.entries));
    // total is std::uint64_t, so unsigned_integer() keeps large counts from being read as
    // negative.
    out.key("total").unsigned_integer(page.total);
    out.end_object();
}

void write_json(json::Writer& out, std::span<const Entry> entries) { write_array(out, entries); }
void write_json(json::Writer& out, std::span<const SearchHit> hits) { write_array(out, hits); }
void write_json(json::Writer& out, std::span<const Summary> summaries) {
    write_array(out, summaries);
}
void write_json(json::Writer& out, std::span<const Reminder> reminders) {
    write_array(out, reminders);
}
void write_json(json::Writer& out, std::span<const CategoryCount> counts) {
    write_array(out, counts);
}

}  // namespace korvane
