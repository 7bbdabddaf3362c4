/*
 * Checks read_search_hits, which turns a parsed JSON array into SearchHit values. Each element may
 * be an object keyed by the member names the writer uses, or a positional array of nine values.
 * Any mismatch yields a single error whose exact wording is fixed here. The builders start from
 * one complete valid element and change, remove or pad its members, so each case differs from a
 * good hit in one or two places. The error table also fixes the order in which problems are found.
 * The accept table covers rank conversion and unknown keys, and the last test reads back the
 * writer's own output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records_json.hpp"
#include "records/search_hit_reader.hpp"

namespace korvane {
namespace {

using nlohmann::json;

// A complete, valid element in object form; cases change or remove members of it.
json full_hit() {
    // The rank is -1.5, a value with a fraction, so it is read as a double unchanged.
    return json::parse(R"({"docType":"entry","docId":"7","title":"T","content":"C","category":"note",)"
                       R"("tags":"[\"a\"]","source":"manual","createdAt":"2025-03-09 08:00:00",)"
                       R"("rank":-1.5})");
}

// Works on a copy and erases each key named. Erasing a key the object lacks removes nothing, so
// removing an already absent key is harmless.
json without(json hit, std::initializer_list<const char*> keys) {
    for (const char* key : keys) hit.erase(key);
    return hit;
}

// Adds or replaces one member on a copy, so calls can be nested as with(with(full_hit(), ...),
// ...) to change two members.
json with(json hit, const char* key, json value) {
    hit[key] = std::move(value);
    return hit;
}

// Builds the positional form in member order. A count below nine drops trailing values, so
// array_form(8) lacks rank. A count above nine appends "extra" strings, so array_form(10) ends
// with a string tenth value.
json array_form(std::size_t count) {
    json values = json::parse(
        R"(["entry","7","T","C","note","[\"a\"]","manual","2025-03-09 08:00:00",-1.5])");
    while (values.size() > count) values.erase(values.size() - 1);
    while (values.size() < count) values.push_back("extra");
    return values;
}

// The index must be below the size. operator[] on a JSON array past its end would grow it with
// nulls and change the length being tested.
json with_at(json values, std::size_t index, json value) {
    values[index] = std::move(value);
    return values;
}

// Pairs an argument for read_search_hits with the exact error text it must produce.
struct ErrorCase {
    const char* name;
    json argument;
    const char* error;
};

// The argument must be an array, and each element must be an object or an array. In object form,
// present members are type-checked in the order the object yields them before any missing member
// is reported. nlohmann::json keeps keys sorted, so docId is checked before docType and title, and
// category before content before createdAt. Missing members are reported in declaration order:
// docType, then createdAt, then rank. In array form, a short array first type-checks the values it
// has. A long array is refused for its length only after its first nine values pass.
TEST(SearchHitReader, RefusesWithTheExactText) {
    const std::vector<ErrorCase> cases = {
        {"argument is an object", json::object(), "invalid type: map, expected a sequence"},
        {"argument is null", json(), "invalid type: null, expected a sequence"},
        {"argument is a string", json("x\"y"), R"(invalid type: string "x\"y", expected a sequence)"},
        {"element is null", json::array({nullptr}), "invalid type: null, expected struct SearchHit"},
        {"element is a boolean", json::array({true}),
         "invalid type: boolean `true`, expected struct SearchHit"},
        {"element is an integer", json::array({-5}),
         "invalid type: integer `-5`, expected struct SearchHit"},
        {"element is a whole fraction", json::array({2.0}),
         "invalid type: floating point `2.0`, expected struct SearchHit"},
        {"element is a string", json::array({"hit"}),
         R"(invalid type: string "hit", expected struct SearchHit)"},
        {"docId is a number", json::array({with(full_hit(), "docId", 12)}),
         "invalid type: integer `12`, expected a string"},
        {"title is null", json::array({with(full_hit(), "title", nullptr)}),
         "invalid type: null, expected a string"},
        {"tags is an array", json::array({with(full_hit(), "tags", json::array({"a"}))}),
         "invalid type: sequence, expected a string"},
        {"source is an object", json::array({with(full_hit(), "source", json::object())}),
         "invalid type: map, expected a string"},
        {"rank is a string", json::array({with(full_hit(), "rank", "high\n")}),
         R"(invalid type: string "high\n", expected f64)"},
        {"rank is null", json::array({with(full_hit(), "rank", nullptr)}),
         "invalid type: null, expected f64"},
        {"rank is a boolean", json::array({with(full_hit(), "rank", false)}),
         "invalid type: boolean `false`, expected f64"},
        {"missing rank and docType: declaration order",
         json::array({without(full_hit(), {"rank", "docType"})}), "missing field `docType`"},
        {"missing createdAt and rank", json::array({without(full_hit(), {"rank", "createdAt"})}),
         "missing field `createdAt`"},
        {"only unknown keys", json::array({json{{"DocType", "entry"}, {"x", 1}}}),
         "missing field `docType`"},
        {"present keys are read before missing ones",
         json::array({with(without(full_hit(), {"title"}), "content", 5)}),
         "invalid type: integer `5`, expected a string"},
        {"docId before title", json::array({with(with(full_hit(), "title", 5), "docId", 12)}),
         "invalid type: integer `12`, expected a string"},
        {"docId before docType", json::array({with(with(full_hit(), "docType", 1), "docId", 2)}),
         "invalid type: integer `2`, expected a string"},
        {"content before createdAt",
         json::array({with(with(full_hit(), "createdAt", 1), "content", 2)}),
         "invalid type: integer `2`, expected a string"},
        {"category before content",
         json::array({with(with(full_hit(), "content", 1), "category", 2)}),
         "invalid type: integer `2`, expected a string"},
        {"rank before source", json::array({with(with(full_hit(), "source", 1), "rank", "r")}),
         R"(invalid type: string "r", expected f64)"},
        {"eight values", json::array({array_form(8)}),
         "invalid length 8, expected struct SearchHit with 9 elements"},
        {"no values", json::array({json::array()}),
         "invalid length 0, expected struct SearchHit with 9 elements"},
        {"ten values", json::array({array_form(10)}),
         "invalid length 10, expected fewer elements in array"},
        {"eight values, a bad one among them", json::array({with_at(array_form(8), 1, 7)}),
         "invalid type: integer `7`, expected a string"},
        {"ten values, a bad one among the first nine", json::array({with_at(array_form(10), 8, "r")}),
         R"(invalid type: string "r", expected f64)"},
        {"ten values, only the tenth odd", json::array({with_at(array_form(10), 9, nullptr)}),
         "invalid length 10, expected fewer elements in array"},
        {"the first bad element decides",
         json::array({full_hit(), nullptr, with(full_hit(), "docId", 1)}),
         "invalid type: null, expected struct SearchHit"},
    };
    for (const ErrorCase& c : cases) {
        // The first failure ends the read, so only one error text is returned even when several
        // elements or members are bad.
        const auto read = read_search_hits(c.argument);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

// Any JSON number is accepted as a rank and converted to double. uint64 max and the literal
// 18446744073709551615.0 both round to the same double, 2^64. Unknown keys are ignored whatever
// they hold, including "Rank", which differs from a real key only in letter case.
TEST(SearchHitReader, AcceptsBothFormsAnyNumberForRankAndIgnoresUnknownKeys) {
    const SearchHit expected{"entry", "7", "T", "C", "note", R"(["a"])", "manual",
                             "2025-03-09 08:00:00", -1.5};
    struct AcceptCase {
        const char* name;
        json element;
        double rank;
    };
    const std::vector<AcceptCase> cases = {
        {"object", full_hit(), -1.5},
        {"array of nine", array_form(9), -1.5},
        {"tenth key holding a map", with(full_hit(), "extra", json{{"deep", json::array({1})}}), -1.5},
        {"tenth key holding null", with(full_hit(), "Rank", nullptr), -1.5},
        {"integer rank", with(full_hit(), "rank", 3), 3.0},
        {"negative integer rank", with(full_hit(), "rank", -2), -2.0},
        {"unsigned rank", with(full_hit(), "rank", std::numeric_limits<std::uint64_t>::max()),
         18446744073709551615.0},
        {"integer rank in the array form", with_at(array_form(9), 8, 0), 0.0},
    };
    for (const AcceptCase& c : cases) {
        const auto read = read_search_hits(json::array({c.element}));
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
        ASSERT_EQ(read->size(), 1u) << c.name;
        // Copies the shared expectation and changes only the rank the case should produce.
        SearchHit want = expected;
        want.rank = c.rank;
        EXPECT_EQ(read->front(), want) << c.name;
    }
}

TEST(SearchHitReader, ReadsAnEmptyListAsEmpty) {
    // An empty array is a success that holds no hits, not an error.
    const auto read = read_search_hits(json::array());
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->empty());
}

// The hits carry escapes and a control byte in their text, a zero rank, a subnormal rank, -0.1 and
// 1e300. Exact equality of every double requires the writer to print ranks with enough digits to
// read each one back to the same bits.
TEST(SearchHitReader, ReadsBackWhatTheWriterWrote) {
    const std::vector<SearchHit> hits = {
        {"entry", "12", "标题 \"quoted\"", "line\nbreak\t\x01 / \\", "note", R"(["a","b"])",
         "clipboard", "2025-03-09 08:00:00", -9.28759894459103e-07},
        {"summary", "2025-W10", "Week 10", "# Week", "", "", "summary", "2025-W10 00:00:00", 0.0},
        {"entry", "13", "", "", "", "", "manual", "2025-03-09 08:00:01",
         std::numeric_limits<double>::denorm_min()},
        {"entry", "14", "", "", "", "", "manual", "2025-03-09 08:00:02", -0.1},
        {"entry", "15", "", "", "", "", "manual", "2025-03-09 08:00:03", 1e300},
    };
    // Writes the hits to text, parses that text and reads it back, so this test ties the reader to
    // the writer's format.
    const auto read = read_search_hits(json::parse(to_json(hits)));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, hits);
}

}  // namespace
}  // namespace korvane
