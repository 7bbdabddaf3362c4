// The excerpt of an error body: decoded by byte-order mark or charset, cut to 300 characters.

#include <string>

#include <gtest/gtest.h>

#include "chat_test_support.hpp"
#include "openai/body_text.hpp"

namespace korvane::testing {
namespace {

using openai::chat_completion;
using openai::decode_body_text;

// Concatenates piece the given number of times; the result is empty when times is zero or
// negative.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Exactly 300 characters (900 UTF-8 bytes) are quoted whole with no ellipsis, so the limit counts
// characters, not bytes.
TEST_F(ChatServiceTest, ErrorBodyOf300CharactersIsShownWhole) {
    const std::string body = repeat("错", 300);
    service.enqueue(error_reply(400, body));
    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP 400 Bad Request: " + body);
}

// One character over the limit: the excerpt keeps the first 300 and replaces the rest with a
// single ellipsis.
TEST_F(ChatServiceTest, ErrorBodyOf301CharactersIsCutTo300AndAnEllipsis) {
    service.enqueue(error_reply(400, repeat("错", 300) + "尾"));
    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP 400 Bad Request: " + repeat("错", 300) + "…");
}

// The bytes are decoded through the GBK charset parameter into UTF-8 before being quoted.
TEST_F(ChatServiceTest, GbkErrorBodyIsDecodedByItsCharset) {
    service.enqueue(error_reply(400, "\xB4\xED\xCE\xF3", "text/plain; charset=GBK"));  // 错误
    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP 400 Bad Request: 错误");
}

// The leading FF FE marks UTF-16LE and overrides charset=gbk, and the mark itself is dropped from
// the excerpt.
TEST_F(ChatServiceTest, Utf16ByteOrderMarkWinsOverTheCharsetAndIsRemoved) {
    service.enqueue(error_reply(400, std::string("\xFF\xFE\x19\x95!\x00", 6), "text/plain; charset=gbk"));  // 错!
    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP 400 Bad Request: 错!");
}

// application/json without a charset is read as UTF-8, and the stray byte becomes one U+FFFD.
TEST_F(ChatServiceTest, InvalidUtf8InTheErrorBodyBecomesReplacementCharacters) {
    service.enqueue(error_reply(400, "a\xFF" "b", "application/json"));
    const auto result = chat_completion(client(), "s", "u");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "HTTP 400 Bad Request: a\uFFFDb");
}

struct DecodeCase {
    const char* name;
    std::string body;
    std::string content_type;
    std::string expected;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// Calls decode_body_text directly with a raw body and a Content-Type value; no HTTP is involved.
TEST_P(DecodeTable, DecodesToUtf8) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.expected);
}

// A missing or unknown charset falls back to UTF-8, and parameter names match in any case, quoted
// or not. A byte-order mark beats the charset. A lone UTF-16 surrogate, an odd last byte or a
// truncated UTF-8 sequence each give one U+FFFD, while an encoded surrogate gives one per byte
// (three) and an overlong form gives two.
INSTANTIATE_TEST_SUITE_P(
    Charsets, DecodeTable,
    ::testing::Values(
        DecodeCase{"NoContentTypeIsUtf8", "中文", "", "中文"},
        DecodeCase{"NoCharsetIsUtf8", "中文", "text/plain", "中文"},
        DecodeCase{"UnknownCharsetIsUtf8", "中文", "text/plain; charset=x-no-such-thing", "中文"},
        DecodeCase{"QuotedCharsetInAnyCase", "\xB4\xED", R"(text/plain; format=flowed; CharSet="gbk")", "错"},
        DecodeCase{"Latin1", "caf\xE9", "text/html; charset=ISO-8859-1", "café"},
        // On the web, latin-1 labels mean windows-1252: 0x80 is the euro sign.
        DecodeCase{"Latin1LabelIsWindows1252", "\x80", "text/plain; charset=latin1", "€"},
        DecodeCase{"Gb2312LabelReadsGbk", "\xB4\xED\xCE\xF3", "text/plain; charset=gb2312", "错误"},
        DecodeCase{"UndecodableGbkByteIsReplaced", "a\xFF" "b", "text/plain; charset=gbk", "a\uFFFDb"},
        DecodeCase{"Utf8BomIsRemovedAndWins", "\xEF\xBB\xBF" "caf\xC3\xA9", "text/plain; charset=latin1", "café"},
        DecodeCase{"Utf16LeBom", std::string("\xFF\xFEh\x00i\x00", 6), "", "hi"},
        DecodeCase{"Utf16BeBom", std::string("\xFE\xFF\x00h\x95\x19", 6), "text/plain; charset=utf-8", "h错"},
        DecodeCase{"Utf16LeSurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "", "😀"},
        DecodeCase{"Utf16LoneSurrogate", std::string("\xFF\xFE\x3D\xD8" "a\x00", 6), "", "\uFFFDa"},
        DecodeCase{"Utf16OddLastByte", std::string("\xFF\xFEh\x00i", 5), "", "h\uFFFD"},
        DecodeCase{"Utf16LeCharsetWithoutBom", std::string("h\x00i\x00", 4), "text/plain; charset=utf-16le", "hi"},
        DecodeCase{"InvalidUtf8Byte", "a\xFF" "b", "", "a\uFFFDb"},
        DecodeCase{"TruncatedUtf8Sequence", "a\xE9\x94", "", "a\uFFFD"},
        DecodeCase{"EncodedSurrogateIsInvalid", "\xED\xA0\x80", "", "\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"OverlongEncodingIsInvalid", "\xC0\xAF", "", "\uFFFD\uFFFD"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// charset_of returns the value lower-cased and unquoted, with or without a space after the
// semicolon, and empty when no parameter is named exactly charset.
TEST(ContentTypeCharset, IsTheCharsetParameterLowerCased) {
    EXPECT_EQ(openai::charset_of("text/plain; charset=UTF-8"), "utf-8");
    EXPECT_EQ(openai::charset_of("text/plain;charset=\"Big5\""), "big5");
    EXPECT_EQ(openai::charset_of("text/plain"), "");
    EXPECT_EQ(openai::charset_of("text/plain; x-charset=gbk"), "");
}

}  // namespace
}  // namespace korvane::testing
