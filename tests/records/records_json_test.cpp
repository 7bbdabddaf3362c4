/*
 * Checks the JSON writer for entries, search hits, summaries, reminders, statistics, pages and
 * lists. Each to_json result is compared byte for byte with a golden string, so these tests fix
 * member order, the literal null for absent optional values, number formatting and string
 * escaping. The helper builders each make one valid record, and cases change a field on a copy of
 * it. The second test puts text into a Summary's content and looks for the escaped string between
 * "content": and the comma that follows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "records/records_json.hpp"

namespace korvane {
namespace {

// Only id, raw content, source and creation time are set. The fields left at their defaults are
// written as null (cleanContent, title, category, tags, processedAt) or as false (processed), as
// unprocessed_json shows.
Entry unprocessed_entry() {
    Entry e;
    e.id = 7;
    e.raw_content = "hello";
    e.source = "clipboard";
    e.created_at = "2025-03-09 08:00:00";
    return e;
}

// tags holds a JSON array that is already encoded as text. The writer must emit it as an escaped
// string, not as a nested array.
Entry processed_entry() {
    Entry e = unprocessed_entry();
    e.clean_content = "Hello.";
    e.title = "Greeting";
    e.category = "note";
    e.tags = R"(["a","b"])";
    e.processed = true;
    e.processed_at = "2025-03-09 08:01:00";
    return e;
}

// Only rank differs between the hit cases. category and tags are empty strings and are written as
// "", not as null.
SearchHit hit_with_rank(double rank) {
    return SearchHit{"entry", "7", "t", "c", "", "", "manual", "2025-03-09 08:00:00", rank};
}

// weekday, fireDate and lastFiredAt are left unset and must come out as null. note is also unset,
// but it is written as "", so it is a plain string rather than an optional one.
Reminder daily_reminder() {
    Reminder r;
    r.id = 3;
    r.title = "Stand up";
    r.kind = "daily";
    r.time_of_day = "09:30";
    r.next_fire_at = "2025-03-10 09:30:00";
    r.enabled = true;
    r.created_at = "2025-03-09 08:00:00";
    return r;
}

struct GoldenCase {
    const char* name;
    std::string written;
    std::string expected;
};

TEST(RecordsJson, WritesTheGoldenForms) {
    Reminder weekly = daily_reminder();
    weekly.kind = "weekly";
    weekly.weekday = 0;  // Sunday: a present zero, not an absent value
    weekly.enabled = false;
    weekly.last_fired_at = "2025-03-09 09:30:00";

    Reminder once = daily_reminder();
    once.kind = "once";
    once.fire_date = "2025-04-01";

    Entry negative_id = unprocessed_entry();
    negative_id.id = -42;

    // Counts are written in the order given. A count whose category key is empty is written with
    // key "" rather than being dropped.
    const TreeStats stats{12, {{"note", 9}, {"", 3}}, {{"clipboard", 12}}, {"2025-03-09", "2025-W10"}};
    // A total of uint64 max checks that the writer prints the full unsigned value
    // 18446744073709551615, not a signed or floating form.
    const EntryPage full_page{{unprocessed_entry()}, std::numeric_limits<std::uint64_t>::max()};

    // The negative-id case and the page case both reuse this golden text.
    const std::string unprocessed_json =
        R"({"id":7,"rawContent":"hello","cleanContent":null,"title":null,"category":null,)"
        R"("tags":null,"source":"clipboard","processed":false,"createdAt":"2025-03-09 08:00:00",)"
        R"("processedAt":null})";

    // In the negative-id case, substr(7) drops the 7-character prefix {"id":7 so the rest of
    // unprocessed_json can follow -42. Finite ranks always keep a fraction part (0.0, -3.0). NaN
    // and the infinities, which JSON cannot hold, are written as null.
    const std::vector<GoldenCase> cases = {
        {"entry without an AI result", to_json(unprocessed_entry()), unprocessed_json},
        {"processed entry, tags as an escaped string", to_json(processed_entry()),
         R"({"id":7,"rawContent":"hello","cleanContent":"Hello.","title":"Greeting",)"
         R"("category":"note","tags":"[\"a\",\"b\"]","source":"clipboard","processed":true,)"
         R"("createdAt":"2025-03-09 08:00:00","processedAt":"2025-03-09 08:01:00"})"},
        {"negative id", to_json(negative_id), R"({"id":-42)" + unprocessed_json.substr(7)},
        {"hit with rank 0", to_json(hit_with_rank(0.0)),
         R"({"docType":"entry","docId":"7","title":"t","content":"c","category":"","tags":"",)"
         R"("source":"manual","createdAt":"2025-03-09 08:00:00","rank":0.0})"},
        {"hit with a NaN rank", to_json(hit_with_rank(std::nan(""))),
         R"({"docType":"entry","docId":"7","title":"t","content":"c","category":"","tags":"",)"
         R"("source":"manual","createdAt":"2025-03-09 08:00:00","rank":null})"},
        {"hit with an infinite rank", to_json(hit_with_rank(-INFINITY)),
         R"({"docType":"entry","docId":"7","title":"t","content":"c","category":"","tags":"",)"
         R"("source":"manual","createdAt":"2025-03-09 08:00:00","rank":null})"},
        {"hit with a whole rank", to_json(hit_with_rank(-3.0)),
         R"({"docType":"entry","docId":"7","title":"t","content":"c","category":"","tags":"",)"
         R"("source":"manual","createdAt":"2025-03-09 08:00:00","rank":-3.0})"},
        {"summary", to_json(Summary{"2025-W10", "# Week\n", "/d/weekly/2025-W10.md", "done",
                                    "2025-03-10 00:05:00"}),
         R"({"date":"2025-W10","content":"# Week\n","markdownPath":"/d/weekly/2025-W10.md",)"
         R"("status":"done","createdAt":"2025-03-10 00:05:00"})"},
        {"daily reminder", to_json(daily_reminder()),
         R"({"id":3,"title":"Stand up","note":"","kind":"daily","timeOfDay":"09:30",)"
         R"("weekday":null,"fireDate":null,"nextFireAt":"2025-03-10 09:30:00","enabled":true,)"
         R"("lastFiredAt":null,"createdAt":"2025-03-09 08:00:00"})"},
        {"weekly reminder on Sunday", to_json(weekly),
         R"({"id":3,"title":"Stand up","note":"","kind":"weekly","timeOfDay":"09:30",)"
         R"("weekday":0,"fireDate":null,"nextFireAt":"2025-03-10 09:30:00","enabled":false,)"
         R"("lastFiredAt":"2025-03-09 09:30:00","createdAt":"2025-03-09 08:00:00"})"},
        {"once reminder", to_json(once),
         R"({"id":3,"title":"Stand up","note":"","kind":"once","timeOfDay":"09:30",)"
         R"("weekday":null,"fireDate":"2025-04-01","nextFireAt":"2025-03-10 09:30:00",)"
         R"("enabled":true,"lastFiredAt":null,"createdAt":"2025-03-09 08:00:00"})"},
        {"category count without a category", to_json(CategoryCount{"", 3}),
         R"({"key":"","count":3})"},
        {"empty statistics", to_json(TreeStats{}),
         R"({"totalEntries":0,"byCategory":[],"bySource":[],"summaryDates":[]})"},
        {"statistics", to_json(stats),
         R"({"totalEntries":12,"byCategory":[{"key":"note","count":9},{"key":"","count":3}],)"
         R"("bySource":[{"key":"clipboard","count":12}],"summaryDates":["2025-03-09","2025-W10"]})"},
        {"empty page", to_json(EntryPage{}), R"({"entries":[],"total":0})"},
        {"page with an unsigned total", to_json(full_page),
         R"({"entries":[)" + unprocessed_json + R"(],"total":18446744073709551615})"},
        {"empty list", to_json(std::vector<Reminder>{}), "[]"},
        {"list of two", to_json(std::vector<CategoryCount>{{"a", 1}, {"b", -2}}),
         R"([{"key":"a","count":1},{"key":"b","count":-2}])"},
    };
    // Each row streams its name, so a failing comparison says which case broke.
    for (const GoldenCase& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

TEST(RecordsJson, EscapesOnlyQuoteBackslashAndControls) {
    struct TextCase {
        std::string text;
        std::string expected;  // the JSON string as written
    };
    const std::vector<TextCase> cases = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"a/b </script>", R"("a/b </script>")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"中文 😀", "\"中文 😀\""},
        {"\u2028\u2029", "\"\u2028\u2029\""},
    };
    for (const TextCase& c : cases) {
        // Summary is used because its content member is followed by another member, so the
        // expected string can be matched with its trailing comma.
        Summary summary;
        summary.content = c.text;
        const std::string written = to_json(summary);
        EXPECT_NE(written.find(R"("content":)" + c.expected + ","), std::string::npos)
            << "text " << c.expected << " gave " << written;
    }
}

}  // namespace
}  // namespace korvane
