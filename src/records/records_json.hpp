#pragma once
// The compact JSON forms of the records that reach the page: keys in declaration order, every key
// always present, null for an optional field without a value, no white space. Writing cannot fail.

#include <span>
#include <string>
#include <vector>

#include "json/writer.hpp"
#include "records/records.hpp"

namespace korvane {

// Each appends one value (an object, or an array of objects) to the writer.
void write_json(json::Writer& out, const Entry& entry);
void write_json(json::Writer& out, const SearchHit& hit);
void write_json(json::Writer& out, const Summary& summary);
void write_json(json::Writer& out, const Reminder& reminder);
void write_json(json::Writer& out, const CategoryCount& count);
void write_json(json::Writer& out, const TreeStats& stats);
void write_json(json::Writer& out, const EntryPage& page);

void write_json(json::Writer& out, std::span<const Entry> entries);
void write_json(json::Writer& out, std::span<const SearchHit> hits);
void write_json(json::Writer& out, std::span<const Summary> summaries);
void write_json(json::Writer& out, std::span<const Reminder> reminders);
void write_json(json::Writer& out, std::span<const CategoryCount> counts);

// The whole JSON text of one value, as a command's reply or an event's payload carries it.
template <class Value>
std::string to_json(const Value& value) {
    json::Writer out;
    write_json(out, value);
    return out.take();
}

// Lists are held in vectors everywhere; this spares callers the conversion to a span.
template <class Record>
std::string to_json(const std::vector<Record>& records) {
    json::Writer out;
    write_json(out, std::span<const Record>(records));
    return out.take();
}

}  // namespace korvane
