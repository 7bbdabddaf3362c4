/*
 * Tests the strict JSON reader at two levels: single scalars read through StrictReader, and whole
 * records read either from text or from an already parsed nlohmann::json value into the small
 * Probe struct. The scalar tests check which variant alternative a number lands in, how every
 * string escape decodes, and the exact error text with its line and column. The record tests pair
 * a RecordShape (type name, keys, whether a short array keeps defaults) with a FieldSetter
 * callback that converts each Scalar by key index. They show that the first fault in document
 * order wins, that unknown members of any depth are skipped, and that parsed-value reads give the
 * same faults without positions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "json/strict_reader.hpp"

namespace korvane::json {
namespace {

// The single value of a text, read as a field would receive it.
Result<Scalar> read_scalar(std::string_view text) {
    StrictReader reader(text);
    auto value = reader.begin_value();
    if (!value) return value;
    // finish must run after the value, or "1 2" would read as 1; with it that text fails with
    // trailing characters at column 3. Its error is passed on through fail so the Result<Scalar>
    // carries it.
    if (auto end = reader.finish(); !end) return fail(end.error());
    return value;
}

TEST(StrictReaderScalars, NumbersKeepTheirKind) {
    // Comparing the variant index as well as the value is what tells an unsigned zero from a
    // signed zero or from 0.0, which would otherwise compare equal.
    const auto expect = [](std::string_view text, const Scalar& expected) {
        const auto value = read_scalar(text);
        ASSERT_TRUE(value) << text << ": " << value.error();
        EXPECT_EQ(value->index(), expected.index()) << text;
        EXPECT_EQ(found_part(*value), found_part(expected)) << text;
    };
    // A plain "0" reads as unsigned, but "-0" reads as signed: a leading minus alone picks int64,
    // even for zero.
    expect("0", std::uint64_t{0});
    expect("-0", std::int64_t{0});
    // The extreme values of each integer kind still read as integers; one step beyond them
    // switches to floating point.
    expect("18446744073709551615", std::uint64_t{18446744073709551615u});
    expect("-9223372036854775808", std::numeric_limits<std::int64_t>::min());
    expect("-12", std::int64_t{-12});
    // Beyond 64 bits an integer is floating point.
    expect("18446744073709551616", 18446744073709551616.0);
    expect("-9223372036854775809", -9223372036854775809.0);
    // A fraction or an exponent makes floating point even for a whole value.
    expect("1.0", 1.0);
    expect("1e2", 100.0);
    expect("1E+2", 100.0);
    expect("25e-1", 2.5);
    // Underflow quietly becomes 0.0, while overflow such as "1e400" is an error (see the malformed
    // cases).
    expect("1e-400", 0.0);
}

TEST(StrictReaderScalars, StringsDecodeEveryEscape) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    for (const Case& c : {
             Case{R"("\u0074heme")", "theme"},
             Case{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
             Case{R"("\u00e9\u4E2D\u0000x")", std::string("é中\0x", 7)},
             Case{R"("\ud83d\ude00")", "😀"},
             Case{"\"中文 raw\"", "中文 raw"},
         }) {
        const auto value = read_scalar(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error();
        // The kind is asserted before std::get, so a wrong alternative fails the test instead of
        // throwing.
        ASSERT_TRUE(std::holds_alternative<std::string>(*value)) << c.text;
        EXPECT_EQ(std::get<std::string>(*value), c.expected) << c.text;
    }
}

TEST(StrictReaderScalars, MalformedValuesFailWithTheirPosition) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    for (const Case& c : {
             Case{"", "EOF while parsing a value at line 1 column 0"},
             Case{" \n\t", "EOF while parsing a value at line 2 column 1"},
             Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
             Case{"\f1", "expected value at line 1 column 1"},
             Case{"nul", "EOF while parsing a value at line 1 column 3"},
             Case{"nulL", "invalid literal at line 1 column 4"},
             Case{"01", "invalid number at line 1 column 2"},
             Case{"-", "EOF while parsing a value at line 1 column 1"},
             Case{"1.", "EOF while parsing a value at line 1 column 2"},
             Case{"1.e3", "invalid number at line 1 column 3"},
             Case{"1e400", "number out of range at line 1 column 5"},
             Case{"1 2", "trailing characters at line 1 column 3"},
             Case{R"("abc)", "EOF while parsing a string at line 1 column 4"},
             Case{"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
             Case{R"("\x")", "invalid escape at line 1 column 3"},
             Case{R"("\u12G4")", "invalid escape at line 1 column 6"},
             Case{R"("\ud83d")", "lone leading surrogate in hex escape at line 1 column 7"},
             Case{R"("\ud83d\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
             Case{R"("\ude00")", "lone trailing surrogate in hex escape at line 1 column 7"},
         }) {
        // Each row must fail, with exactly its message.
        const auto value = read_scalar(c.text);
        ASSERT_FALSE(value) << c.text;
        EXPECT_EQ(value.error(), c.error) << c.text;
    }
}

// A small record: "n" an unsigned number, "s" a text, "b" a boolean.
struct Probe {
    // n is read with the "u64" name, which is what appears in its type and range errors.
    std::uint64_t n = 0;
    std::string s;
    bool b = false;
};

// A key's index here is what the setter's switch receives, and the order is also the field order
// of the array form.
constexpr std::array<std::string_view, 3> kProbeKeys{"n", "s", "b"};

// The lambda holds probe by reference, so probe must outlive every call to it. Index 0 fills n, 1
// fills s, and any other index fills b.
FieldSetter probe_setter(Probe& probe) {
    return [&probe](std::size_t index, Scalar&& value) -> Status {
        switch (index) {
            case 0: {
                // A negative or fractional value fails here; its error becomes the record's error.
                auto n = take_integer<std::uint64_t>(value, "u64");
                if (!n) return fail(n.error());
                probe.n = *n;
                return success();
            }
            case 1: {
                // The value is moved in, so the string can be taken without a copy.
                auto s = take_string(std::move(value));
                if (!s) return fail(s.error());
                probe.s = *s;
                return success();
            }
            default: {
                auto b = take_boolean(value);
                if (!b) return fail(b.error());
                probe.b = *b;
                return success();
            }
        }
    };
}

// The default keeps the defaults for fields a short array leaves out; false makes every field
// required.
Result<Probe> read_probe_text(std::string_view text, bool short_array_keeps_defaults = true) {
    Probe probe;
    const RecordShape shape{"struct Probe", kProbeKeys, short_array_keeps_defaults};
    // The probe is returned only when the whole read succeeds.
    if (auto read = read_record_text(text, shape, probe_setter(probe)); !read) return fail(read.error());
    return probe;
}

TEST(StrictRecordText, ReportsTheFirstFaultInDocumentOrder) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    for (const Case& c : {
             // Positions point just past the offending token: "{} x" fails at column 4, where x
             // was read.
             Case{"{} x", "trailing characters at line 1 column 4"},
             Case{R"({"n":1,})", "trailing comma at line 1 column 8"},
             Case{R"({"n":1 , })", "trailing comma at line 1 column 10"},
             Case{"[1,]", "trailing comma at line 1 column 4"},
             Case{R"([1,"s",true,])", "trailing comma at line 1 column 13"},
             Case{R"([1,"s",true,false])", "trailing characters at line 1 column 13"},
             Case{R"([1,"s",true x])", "trailing characters at line 1 column 13"},
             Case{R"([1 "s"])", "expected `,` or `]` at line 1 column 4"},
             Case{R"({"n" 1})", "expected `:` at line 1 column 6"},
             Case{R"({"n":1 "s":"a"})", "expected `,` or `}` at line 1 column 8"},
             Case{"{1:2}", "key must be a string at line 1 column 2"},
             Case{R"({"n":1)", "EOF while parsing an object at line 1 column 6"},
             Case{"[1", "EOF while parsing a list at line 1 column 2"},
             Case{R"({"n":1,"n":2})", "duplicate field `n` at line 1 column 11"},
             Case{R"({"s":"x","\u006e":1,"n":2})", "duplicate field `n` at line 1 column 24"},
             Case{R"("x")", "invalid type: string \"x\", expected struct Probe at line 1 column 3"},
             Case{"12", "invalid type: integer `12`, expected struct Probe at line 1 column 2"},
             Case{"null", "invalid type: null, expected struct Probe at line 1 column 4"},
             // A bad member value comes before the syntax error that follows it.
             Case{R"({"s":"ok","n":-1, x)", "invalid value: integer `-1`, expected u64 at line 1 column 16"},
             Case{"{\n  \"b\": 1.5\n", "invalid type: floating point `1.5`, expected a boolean at line 2 column 10"},
             Case{R"({"s":["a"]})", "invalid type: sequence, expected a string at line 1 column 6"},
             Case{R"({"s":{}})", "invalid type: map, expected a string at line 1 column 6"},
             Case{R"({"s":null})", "invalid type: null, expected a string at line 1 column 9"},
             // Skipped members are still checked for well-formedness.
             Case{R"({"other":[1,{"a":2,}]})", "trailing comma at line 1 column 20"},
             Case{R"({"other":[[[)", "EOF while parsing a list at line 1 column 12"},
         }) {
        // Every row uses the default shape, where short arrays keep defaults.
        const auto probe = read_probe_text(c.text);
        ASSERT_FALSE(probe) << c.text;
        EXPECT_EQ(probe.error(), c.error) << c.text;
    }
}

TEST(StrictRecordText, ShortArraysFillTheFirstFieldsOrFailWhenEveryFieldIsRequired) {
    // Two elements fill n and s, and b keeps its default false.
    const auto probe = read_probe_text(R"([7, "s"])");
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ(probe->n, 7u);
    EXPECT_EQ(probe->s, "s");
    EXPECT_FALSE(probe->b);

    const auto strict = read_probe_text(R"([7, "s"])", false);
    ASSERT_FALSE(strict);
    // The length error is reported at the closing bracket, column 8.
    EXPECT_EQ(strict.error(), "invalid length 2, expected struct Probe with 3 elements at line 1 column 8");
    EXPECT_TRUE(read_probe_text(R"([7, "s", true])", false));
}

TEST(StrictRecordText, PassesOverUnknownMembersOfAnyDepth) {
    // The nested "n" and "s" belong to the unknown member "x" and fill nothing. "N" differs from
    // "n" only in case and is also passed over, so only the final "n":3 counts.
    const auto probe = read_probe_text(
        R"({"x":{"n":"not this one","deep":[[{"s":[1,2.5e3,-7,null,true,"\"]}"]}]]},"N":"x","n":3})");
    ASSERT_TRUE(probe) << probe.error();
    EXPECT_EQ(probe->n, 3u);
    EXPECT_EQ(probe->s, "");

    // Only the syntax of a passed-over number matters, never its magnitude.
    const auto huge = read_probe_text(R"({"x":1e400,"y":[-1e99999,123456789012345678901234567890],"n":4})");
    ASSERT_TRUE(huge) << huge.error();
    EXPECT_EQ(huge->n, 4u);
    // Skipping still checks number syntax: the leading zero of 01 fails at column 7.
    const auto malformed = read_probe_text(R"({"x":01,"n":4})");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error(), "invalid number at line 1 column 7");

    // Far deeper than any call stack would allow for recursion.
    constexpr std::size_t kDepth = 500'000;
    // Half a million opening brackets, then as many closing ones, inside a skipped member. The
    // test passes only if skipping keeps no per-level stack frames.
    std::string deep = R"({"x":)" + std::string(kDepth, '[') + std::string(kDepth, ']') + R"(,"b":true})";
    const auto deep_probe = read_probe_text(deep);
    ASSERT_TRUE(deep_probe) << deep_probe.error();
    EXPECT_TRUE(deep_probe->b);
}

TEST(StrictRecordValue, ReadsParsedValuesWithoutPositions) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // Parsed-value errors carry no " at line" suffix, and an array that is too long reports its
    // length instead of trailing characters.
    for (const Case& c : {
             // Keys are visited in the parsed value's (sorted) order.
             Case{R"({"s":1,"b":"x"})", "invalid type: string \"x\", expected a boolean"},
             Case{R"([1,"s",true,false])", "invalid length 4, expected fewer elements in array"},
             Case{R"("x")", "invalid type: string \"x\", expected struct Probe"},
             Case{R"({"n":-3})", "invalid value: integer `-3`, expected u64"},
             Case{R"({"n":3.0})", "invalid type: floating point `3.0`, expected u64"},
         }) {
        Probe probe;
        const RecordShape shape{"struct Probe", kProbeKeys, true};
        // nlohmann::json::parse builds the value first, so any syntax faults have already been
        // dealt with and only shape and type faults remain.
        const auto read = read_record_value(nlohmann::json::parse(c.text), shape, probe_setter(probe));
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }

    Probe probe;
    const RecordShape strict{"struct Probe", kProbeKeys, false};
    const auto short_array = read_record_value(nlohmann::json::parse("[1]"), strict, probe_setter(probe));
    ASSERT_FALSE(short_array);
    // A strict shape still refuses a short parsed array, with the same words as the text reader
    // minus the position.
    EXPECT_EQ(short_array.error(), "invalid length 1, expected struct Probe with 3 elements");
}

}  // namespace
}  // namespace korvane::json
