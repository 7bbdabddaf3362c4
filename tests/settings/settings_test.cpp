/*
 * Tests the settings module: the default values and prompt templates, the indented file form and
 * the compact JSON form, loading with its fallback to defaults and exact warning text, protection
 * of the API key through an ApiKeyCodec, private writes through a temporary sibling file, the
 * command-argument reader, and the choice of summary folders. FakeCodec marks a value reversibly
 * instead of encrypting it, so a test can read on disk what was protected and simulate a refusal
 * or a locked store. LogCapture collects log lines so warnings can be compared word for word.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "settings/settings.hpp"
#include "support/test_support.hpp"
#include "util/atomic_file.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;

// Stands in for the real key protection: "enc:" + the key reversed + "#". A marked value without the
// closing "#" is one that cannot be decrypted; an unmarked value is a plain key.
class FakeCodec final : public ApiKeyCodec {
public:
    // When set, protect fails, which shows that a failed protection leaves the file as it was.
    bool refuse = false;
    // While set, a marked value cannot be revealed for this reason (a locked keyring).
    std::optional<std::string> unavailable;

    // For example, "sk-new" becomes "enc:wen-ks#".
    Result<std::string> protect(std::string_view key) override {
        if (refuse) return fail("no key store answered");
        return "enc:" + std::string(key.rbegin(), key.rend()) + "#";
    }
    // Checks run in this order: unmarked text passes through as a plain key; while unavailable is
    // set, any marked value gives an empty key plus the reason; a marked value without "#" gives
    // an empty key with no reason, like a foreign one; anything else is unreversed.
    RevealedKey reveal(std::string_view stored) override {
        if (!stored.starts_with("enc:")) return {std::string(stored), {}};
        if (unavailable) return {{}, *unavailable};
        if (!stored.ends_with("#")) return {};
        // The substring skips the 4 bytes of "enc:" and the final "#". For "enc:321-terces-ks#"
        // (18 bytes), it keeps 13 bytes, which reversed give "sk-secret-123".
        const auto inner = stored.substr(4, stored.size() - 5);
        return {std::string(inner.rbegin(), inner.rend()), {}};
    }
};

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// On failure this returns marker text instead of throwing, so a failed comparison shows the read
// error.
std::string read_text(const fs::path& path) {
    auto text = read_whole_file(path);
    return text ? *text : "<unreadable: " + text.error() + ">";
}

// A separator goes only between elements. The tests join with "\n" for the real text and with the
// two characters "\\n" for the text as it appears escaped inside JSON.
std::string join(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

// Writes each digest byte as two lower-case hex digits, high nibble first, so it can be compared
// with a fixed string.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0xF];
    }
    return hex;
}

// The shipped daily template, one element per line; {date} and {entries} are placeholders left in
// the text.
const std::vector<std::string> kDailyLines = {
    "你是「栖语匣」的每日汇总助手。请根据下面提供的当日条目，写一份 Markdown 汇总。",
    "",
    "要求：",
    "1. 顶部写一段「今日总览」（2-4 句话概括今天关注的重点）。",
    "2. 按固定分类分节（灵感、代码、文章、链接、待办、其他），每节下列出条目：每条格式：**标题**（标签：`#标签`）——一句话摘要；空分类不出现。",
    "3. 最后写「值得回看」，挑 1-3 条最值得回看的条目并说明原因。",
    "4. 使用中文，不要编造条目里没有的内容。",
    "",
    "日期：{date}",
    "当日条目：",
    "{entries}",
};

// The shipped weekly template; {week}, {range} and {entries} are left as placeholders.
const std::vector<std::string> kWeeklyLines = {
    "你是「栖语匣」的每周汇总助手。请根据下面提供的本周条目，写一份 Markdown 周报。",
    "",
    "要求：",
    "1. 顶部写一段「本周总览」（3-5 句话概括本周关注的重点与进展）。",
    "2. 按固定分类分节（灵感、代码、文章、链接、待办、其他），每节下列出条目：每条格式：**标题**（标签：`#标签`）——一句话摘要；空分类不出现。",
    "3. 最后写「下周值得关注」，挑 1-3 条需要跟进或回看的内容并说明原因。",
    "4. 使用中文，不要编造条目里没有的内容。",
    "",
    "周次：{week}（{range}）",
    "本周条目：",
    "{entries}",
};

// Each default template is pinned three ways: the joined line list, the byte length in UTF-8 (597
// and 631, not character counts) and the SHA-256. Any edit to either text, even to whitespace,
// fails one of them.
TEST(DefaultSettings, TemplatesAreExactlyTheShippedTexts) {
    const Settings defaults = default_settings();
    EXPECT_EQ(defaults.prompt_template, join(kDailyLines, "\n"));
    EXPECT_EQ(defaults.prompt_template.size(), 597u);
    EXPECT_EQ(sha256_hex(defaults.prompt_template),
              "af75cec8b781b081ec910e2dbfe4fd3acb2bedeac7ffe325fe6ce551bd31be6d");
    EXPECT_EQ(defaults.weekly_prompt_template, join(kWeeklyLines, "\n"));
    EXPECT_EQ(defaults.weekly_prompt_template.size(), 631u);
    EXPECT_EQ(sha256_hex(defaults.weekly_prompt_template),
              "1c05dffbf9f0e790a6d879e3d6d9d46fb9945d02a3d4bf4ac6a4e3d0efe644db");
}

// The file form has two-space indents and one member per line in a fixed order, with no newline
// after the closing brace. Newlines inside templates are written as \n escapes, and an empty
// apiKey is written as "" without going through the codec.
TEST(SettingsFile, DefaultsAreWrittenByteForByte) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    ASSERT_TRUE(write_settings_file(default_settings(), path, codec));

    const std::string expected = join(
        {
            "{",
            R"(  "apiKey": "",)",
            R"(  "baseUrl": "https://api.openai.com/v1",)",
            R"(  "model": "gpt-4o-mini",)",
            R"(  "summaryTime": "00:15",)",
            R"(  "idleThresholdMin": 5,)",
            R"(  "markdownDir": "",)",
            R"(  "promptTemplate": ")" + join(kDailyLines, "\\n") + R"(",)",
            R"(  "hotkey": "ctrl+alt+space",)",
            R"(  "autostart": false,)",
            R"(  "aiAnswerEnabled": true,)",
            R"(  "pollIntervalMs": 500,)",
            R"(  "theme": "light",)",
            R"(  "weeklySummaryDay": 1,)",
            R"(  "weeklySummaryTime": "00:15",)",
            R"(  "weeklyPromptTemplate": ")" + join(kWeeklyLines, "\\n") + R"(",)",
            R"(  "dedupScope": "day")",
            "}",
        },
        "\n");
    // The temporary sibling must be gone once the write has succeeded.
    EXPECT_EQ(read_text(path), expected);
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// The compact form keeps the same member order as the file but takes no codec, so the API key
// appears in plain text.
TEST(SettingsFile, CompactFormHasNoWhiteSpaceAndAPlainKey) {
    Settings settings = default_settings();
    settings.api_key = "sk-plain";
    settings.prompt_template = "p";
    settings.weekly_prompt_template = "w";
    settings.weekly_summary_day = 7;
    settings.autostart = true;
    EXPECT_EQ(settings_to_json(settings),
              R"({"apiKey":"sk-plain","baseUrl":"https://api.openai.com/v1","model":"gpt-4o-mini",)"
              R"("summaryTime":"00:15","idleThresholdMin":5,"markdownDir":"","promptTemplate":"p",)"
              R"("hotkey":"ctrl+alt+space","autostart":true,"aiAnswerEnabled":true,"pollIntervalMs":500,)"
              R"("theme":"light","weeklySummaryDay":7,"weeklySummaryTime":"00:15",)"
              R"("weeklyPromptTemplate":"w","dedupScope":"day"})");
}

// The values sit at edges no setter checks: quotes and backslashes, non-ASCII and emoji,
// impossible times, the u64 maximum, surrounding spaces, control characters, U+2028, an empty
// hotkey, a zero interval and weekday 255 (the u8 maximum). All of them must survive a round trip.
Settings unusual_settings() {
    using namespace std::string_literals;
    Settings settings;
    settings.api_key = "sk-\"quoted\"\\back";
    settings.base_url = "http://127.0.0.1:8080/v1";
    settings.model = "模型 😀";
    settings.summary_time = "25:99";
    // 18446744073709551615 is 2^64 − 1, the largest u64.
    settings.idle_threshold_min = 18446744073709551615u;
    settings.markdown_dir = "  C:\\notes\\周报  ";
    // The s suffix makes a std::string of the full literal; without it the embedded \0 would end
    // the string at "end ".
    settings.prompt_template = "ctl \x01\x1f\x7f\b\f\n\r\t end \0 nul"s;
    settings.hotkey = "";
    settings.autostart = true;
    settings.ai_answer_enabled = false;
    settings.poll_interval_ms = 0;
    settings.theme = "\u2028";
    settings.weekly_summary_day = 255;
    settings.weekly_summary_time = "/";
    settings.weekly_prompt_template = "{week}\"{range}\"\\{entries}";
    settings.dedup_scope = "all";
    return settings;
}

// The same values must come back from the file, where the key goes through the codec, and from
// parse_settings_arg, where the page's compact JSON carries the key in plain text.
TEST(SettingsFile, WhatIsWrittenLoadsBackUnchanged) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    const Settings original = unusual_settings();
    ASSERT_TRUE(write_settings_file(original, path, codec));

    const LoadedSettings loaded = load_settings(path, codec);
    EXPECT_FALSE(loaded.defaulted);
    EXPECT_EQ(loaded.settings, original);

    // The page's form reads back the same way through the command argument reader.
    const auto from_page = parse_settings_arg(nlohmann::json::parse(settings_to_json(original)));
    ASSERT_TRUE(from_page) << from_page.error();
    EXPECT_EQ(*from_page, original);
}

// One loading scenario: the expected result is default_settings() changed by expected_change, and
// warning holds the reader's message when exactly one warning is expected.
struct LoadCase {
    std::string name;
    std::optional<std::string> file;  // nullopt: no file
    bool defaulted;
    std::function<void(Settings&)> expected_change;  // applied to the defaults
    std::optional<std::string> warning;              // the reader's message, before " at line "
};

// A file that cannot be read as settings gives the defaults with defaulted set and one warning,
// while a parseable file that sets nothing gives the defaults with defaulted clear. Unknown
// members are skipped even when nested or beyond double range, but must still be valid JSON, so
// "1e" fails. Names match exactly, with escapes decoded. Duplicates, a BOM, trailing text, wrong
// types and out-of-range integers each reject the whole file. An array is read by position, up to
// 16 elements. Invalid UTF-8 defaults with no warning at all.
TEST(SettingsFile, LoadTable) {
    const auto no_change = [](Settings&) {};
    const std::vector<LoadCase> cases = {
        {"no file", std::nullopt, true, no_change, std::nullopt},
        {"empty", "", true, no_change, "EOF while parsing a value"},
        {"blank", "  ", true, no_change, "EOF while parsing a value"},
        {"empty object", "{}", false, no_change, std::nullopt},
        {"empty array", "[]", false, no_change, std::nullopt},
        {"one member", R"({"theme":"dark"})", false, [](Settings& s) { s.theme = "dark"; }, std::nullopt},
        {"unknown member", R"({"model":"m","window":{"maximized":[true,{"a":null}]}})", false,
         [](Settings& s) { s.model = "m"; }, std::nullopt},
        {"unknown member beyond double range", R"({"note":1e400,"theme":"dark","n":[-1e999,{"x":1E+400}]})",
         false, [](Settings& s) { s.theme = "dark"; }, std::nullopt},
        {"unknown member with a malformed number", R"({"note":1e,"theme":"dark"})", true, no_change,
         "invalid number"},
        {"other spellings of apiKey", R"({"apikey":"k1","api_key":"k2","ApiKey":"k3"})", false, no_change,
         std::nullopt},
        {"escaped key", R"({"\u0074heme":"dark"})", false, [](Settings& s) { s.theme = "dark"; },
         std::nullopt},
        {"duplicate", R"({"theme":"dark","theme":"light"})", true, no_change, "duplicate field `theme`"},
        {"byte-order mark", "\xEF\xBB\xBF{}", true, no_change, "expected value"},
        {"text after the object", "{} x", true, no_change, "trailing characters"},
        {"seventeen elements",
         R"(["","u","m","t",1,"","p","h",false,true,2,"light",1,"00:15","w","day","extra"])", true,
         no_change, "trailing characters"},
        {"comma before the bracket", R"(["k",])", true, no_change, "trailing comma"},
        {"apiKey null", R"({"apiKey":null})", true, no_change, "invalid type: null, expected a string"},
        {"negative minutes", R"({"idleThresholdMin":-1})", true, no_change,
         "invalid value: integer `-1`, expected u64"},
        {"fractional minutes", R"({"idleThresholdMin":1.5})", true, no_change,
         "invalid type: floating point `1.5`, expected u64"},
        {"exponent minutes", R"({"idleThresholdMin":1e2})", true, no_change,
         "invalid type: floating point `100.0`, expected u64"},
        {"weekday 256", R"({"weeklySummaryDay":256})", true, no_change,
         "invalid value: integer `256`, expected u8"},
        {"weekday 9", R"({"weeklySummaryDay":9})", false, [](Settings& s) { s.weekly_summary_day = 9; },
         std::nullopt},
        {"autostart as text", R"({"autostart":"true"})", true, no_change,
         "invalid type: string \"true\", expected a boolean"},
        {"invalid UTF-8", "{\"theme\":\"\xff\"}", true, no_change, std::nullopt},
        {"short array", R"(["k","http://x"])", false,
         [](Settings& s) {
             // A two-element array sets only the first two positions; the rest keep their
             // defaults.
             s.api_key = "k";
             s.base_url = "http://x";
         },
         std::nullopt},
        {"full array",
         R"(["","u","m","t",1,"d","p","h",true,false,2,"dark",0,"01:02","w","all"])", false,
         [](Settings& s) {
             // The aggregate order of Settings matches the array positions, so one initializer
             // checks every position at once.
             s = Settings{"", "u", "m", "t", 1, "d", "p", "h", true, false, 2, "dark", 0, "01:02", "w", "all"};
         },
         std::nullopt},
    };
    // Each case gets a fresh folder, codec and log capture, so no file or warning carries over
    // between cases.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeCodec codec;
        const auto path = dir / "settings.json";
        if (c.file) write_text(path, *c.file);

        LogCapture log;
        const LoadedSettings loaded = load_settings(path, codec);
        EXPECT_EQ(loaded.defaulted, c.defaulted);
        Settings expected = default_settings();
        c.expected_change(expected);
        EXPECT_EQ(loaded.settings, expected);

        const auto lines = log.lines();
        if (!c.warning) {
            // gtest builds the streamed message only when the expectation fails, so front() runs
            // only when lines is not empty.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // A warning is a fixed prefix, then the reader's message, then " at line L column C", then
        // a fixed suffix; the tests check the text around the position, not the position itself.
        const std::string prefix =
            "korvane_lib::settings|warning|settings 解析失败: " + *c.warning + " at line ";
        EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("，使用默认值")) << lines[0];
    }
}

TEST(SettingsFile, WarningNamesWhereReadingStopped) {
    struct Case {
        std::string file;
        std::string line;
    };
    for (const Case& c : {
             Case{"", "korvane_lib::settings|warning|settings 解析失败: EOF while parsing a value at line 1 "
                      "column 0，使用默认值"},
             Case{"{\n  \"theme\": \"dark\",\n  \"theme\": \"light\"\n}",
                  "korvane_lib::settings|warning|settings 解析失败: duplicate field `theme` at line 3 "
                  "column 10，使用默认值"},
         }) {
        TempDir dir;
        FakeCodec codec;
        write_text(dir / "settings.json", c.file);
        LogCapture log;
        (void)load_settings(dir / "settings.json", codec);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

// A folder where the file should be is treated like a missing file: the defaults load and nothing
// is logged.
TEST(SettingsFile, AFolderInPlaceOfTheFileLoadsTheDefaultsSilently) {
    TempDir dir;
    FakeCodec codec;
    fs::create_directory(dir / "settings.json");
    LogCapture log;
    const LoadedSettings loaded = load_settings(dir / "settings.json", codec);
    EXPECT_TRUE(loaded.defaulted);
    EXPECT_TRUE(log.lines().empty());
}

// Only the protected form reaches disk, and loading reveals it again through the same codec.
TEST(SettingsApiKey, TheFileNeverHoldsThePlainKey) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    Settings settings = default_settings();
    settings.api_key = "sk-secret-123";
    ASSERT_TRUE(write_settings_file(settings, path, codec));
    const std::string text = read_text(path);
    EXPECT_EQ(text.find("sk-secret-123"), std::string::npos);
    EXPECT_NE(text.find(R"("apiKey": "enc:321-terces-ks#")"), std::string::npos);
    EXPECT_EQ(load_settings(path, codec).settings.api_key, "sk-secret-123");
}

// FakeCodec passes an unmarked value through, so a hand-written key loads as it is. The next write
// protects it, and the plain text leaves the file.
TEST(SettingsApiKey, AHandWrittenPlainKeyLoadsAndIsProtectedByTheNextWrite) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    write_text(path, R"({"apiKey":"sk-by-hand"})");
    const LoadedSettings loaded = load_settings(path, codec);
    EXPECT_FALSE(loaded.defaulted);
    EXPECT_EQ(loaded.settings.api_key, "sk-by-hand");

    ASSERT_TRUE(write_settings_file(loaded.settings, path, codec));
    EXPECT_EQ(read_text(path).find("sk-by-hand"), std::string::npos);
    EXPECT_EQ(load_settings(path, codec).settings.api_key, "sk-by-hand");
}

// A value that cannot be decrypted empties only the key; the other members still load, and the
// file does not count as defaulted.
TEST(SettingsApiKey, AValueThatCannotBeDecryptedLoadsAsAnEmptyKey) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    write_text(path, R"({"apiKey":"enc:from another account","model":"m"})");
    const LoadedSettings loaded = load_settings(path, codec);
    EXPECT_FALSE(loaded.defaulted);
    EXPECT_EQ(loaded.settings.api_key, "");
    EXPECT_EQ(loaded.settings.model, "m");
}

// While the store is away, the key loads as "", its stored text is kept in unrevealed_api_key, and
// one warning explains this. A save with "" writes the kept text back unchanged, while a typed key
// is protected and replaces it. Once the store answers, the key is revealed and nothing is kept; a
// foreign value is never kept.
TEST(SettingsApiKey, AKeyThatCannotBeRevealedForNowIsKeptAndWrittenBackUnchanged) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    const std::string before = R"({"apiKey":"enc:321-terces-ks#"})";  // "sk-secret-123"
    write_text(path, before);

    codec.unavailable = "Secret Service: no answer within 4 s";
    LogCapture log;
    const LoadedSettings loaded = load_settings(path, codec);
    EXPECT_FALSE(loaded.defaulted);
    EXPECT_EQ(loaded.settings.api_key, "");
    EXPECT_EQ(loaded.unrevealed_api_key, "enc:321-terces-ks#");
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "korvane_lib::settings|warning|the API key could not be revealed (Secret Service: no "
                               "answer within 4 s); the stored key is kept, and revealing it is tried again at the "
                               "next save"});

    // A save that brings "" for the key writes the stored text back as it was.
    Settings saved = loaded.settings;
    saved.theme = "dark";
    // The fourth argument is used only when the key being saved is empty.
    ASSERT_TRUE(write_settings_file(saved, path, codec, loaded.unrevealed_api_key));
    EXPECT_NE(read_text(path).find(R"("apiKey": "enc:321-terces-ks#")"), std::string::npos);
    // A key typed in replaces it.
    saved.api_key = "sk-new";
    ASSERT_TRUE(write_settings_file(saved, path, codec, loaded.unrevealed_api_key));
    EXPECT_NE(read_text(path).find(R"("apiKey": "enc:wen-ks#")"), std::string::npos);

    // The next start with the source back reveals it; a foreign value still loads as "" and is not kept.
    write_text(path, before);
    codec.unavailable.reset();
    const LoadedSettings later = load_settings(path, codec);
    EXPECT_EQ(later.settings.api_key, "sk-secret-123");
    EXPECT_EQ(later.unrevealed_api_key, "");
    write_text(path, R"({"apiKey":"enc:from another account"})");
    EXPECT_EQ(load_settings(path, codec).unrevealed_api_key, "");
}

// A failed protect returns the codec's own error, leaves the earlier file byte for byte, and
// leaves no temporary file behind.
TEST(SettingsApiKey, WhenProtectionFailsNothingIsWritten) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    ASSERT_TRUE(write_settings_file(default_settings(), path, codec));
    const std::string before = read_text(path);

    codec.refuse = true;
    Settings settings = default_settings();
    settings.api_key = "sk-never-on-disk";
    const Status written = write_settings_file(settings, path, codec);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "no key store answered");
    EXPECT_EQ(read_text(path), before);
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));

    // An empty key needs no protection.
    EXPECT_TRUE(write_settings_file(default_settings(), path, codec));
}

// Missing parent folders are created, and the file ends up 0600; the mask ignores special bits.
TEST(SettingsWrite, CreatesMissingFoldersAndTheFileIsPrivate) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "a" / "b" / "settings.json";
    ASSERT_TRUE(write_settings_file(default_settings(), path, codec));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A leftover temporary file with mode 0644 and longer content is reused. The result is still 0600
// with exactly the new text, so no tail of the old bytes survives, and the temporary file is gone.
TEST(SettingsWrite, AReusedTemporaryFileStillGivesAPrivateFile) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    write_text(dir / "settings.json.tmp", "left over from a failed write, longer than nothing at all");
    fs::permissions(dir / "settings.json.tmp", fs::perms(0644));
    ASSERT_TRUE(write_settings_file(default_settings(), path, codec));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_text(path), settings_file_text(default_settings()));
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// A directory that is not empty at the target makes the rename fail with EISDIR, shown as "(os
// error 21)". The directory stays, the temporary file is removed, and the next write succeeds once
// the path is clear.
TEST(SettingsWrite, AFailedRenameKeepsWhatIsThereAndRemovesTheTemporaryFile) {
    TempDir dir;
    FakeCodec codec;
    const auto path = dir / "settings.json";
    fs::create_directories(path / "inside");

    Settings settings = default_settings();
    settings.theme = "dark";
    const Status written = write_settings_file(settings, path, codec);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().ends_with(" (os error 21)")) << written.error();
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));

    // Once the way is clear the next write completes.
    fs::remove_all(path);
    ASSERT_TRUE(write_settings_file(settings, path, codec));
    EXPECT_EQ(load_settings(path, codec).settings.theme, "dark");
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// A regular file in the folder path stops the write before anything is written, and its OS error
// number is part of the message.
TEST(SettingsWrite, AFolderThatCannotBeCreatedEndsTheWrite) {
    TempDir dir;
    FakeCodec codec;
    write_text(dir / "blocker", "a file, not a folder");
    const Status written = write_settings_file(default_settings(), dir / "blocker" / "settings.json", codec);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find(" (os error "), std::string::npos) << written.error();
}

// The argument reader keeps the file reader's rules: unknown members are skipped, left-out members
// take their defaults, arrays are read by position, the full u64 range is accepted and weekday 0
// is allowed.
TEST(SettingsArgument, ReadsParsedValuesWithDefaultsForWhatIsLeftOut) {
    const auto theme_only = parse_settings_arg(nlohmann::json::parse(R"({"theme":"dark","other":[1]})"));
    ASSERT_TRUE(theme_only) << theme_only.error();
    Settings expected = default_settings();
    expected.theme = "dark";
    EXPECT_EQ(*theme_only, expected);

    const auto short_array = parse_settings_arg(nlohmann::json::parse(R"(["k","u","m"])"));
    ASSERT_TRUE(short_array) << short_array.error();
    EXPECT_EQ(short_array->api_key, "k");
    EXPECT_EQ(short_array->model, "m");
    EXPECT_EQ(short_array->summary_time, "00:15");

    const auto largest = parse_settings_arg(
        nlohmann::json::parse(R"({"pollIntervalMs":18446744073709551615,"weeklySummaryDay":0})"));
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(largest->poll_interval_ms, 18446744073709551615u);
    EXPECT_EQ(largest->weekly_summary_day, 0);
}

// These errors carry no line or column, since the input is already parsed. nlohmann reads
// 18446744073709551616 as a double because it exceeds u64, so it is reported as floating point.
// Its objects keep keys sorted, so autostart's error is reported before theme's.
TEST(SettingsArgument, ErrorsCarryNoPosition) {
    struct Case {
        std::string json;
        std::string error;
    };
    for (const Case& c : {
             Case{R"(["","u","m","t",1,"","p","h",false,true,2,"light",1,"00:15","w","day","extra"])",
                  "invalid length 17, expected fewer elements in array"},
             Case{R"("x")", "invalid type: string \"x\", expected struct Settings"},
             Case{"null", "invalid type: null, expected struct Settings"},
             Case{"1.5", "invalid type: floating point `1.5`, expected struct Settings"},
             Case{R"({"weeklySummaryDay":300})", "invalid value: integer `300`, expected u8"},
             Case{R"({"pollIntervalMs":-5})", "invalid value: integer `-5`, expected u64"},
             Case{R"({"pollIntervalMs":1.0})", "invalid type: floating point `1.0`, expected u64"},
             Case{R"({"pollIntervalMs":18446744073709551616})",
                  "invalid type: floating point `18446744073709551616.0`, expected u64"},
             Case{R"({"apiKey":null})", "invalid type: null, expected a string"},
             Case{R"({"model":["a"]})", "invalid type: sequence, expected a string"},
             Case{R"({"model":{}})", "invalid type: map, expected a string"},
             Case{R"({"aiAnswerEnabled":1})", "invalid type: integer `1`, expected a boolean"},
             // Keys are met in sorted order: autostart before theme.
             Case{R"({"theme":1,"autostart":"x"})", "invalid type: string \"x\", expected a boolean"},
         }) {
        const auto settings = parse_settings_arg(nlohmann::json::parse(c.json));
        ASSERT_FALSE(settings) << c.json;
        EXPECT_EQ(settings.error(), c.error) << c.json;
    }
}

TEST(SummaryFolders, MarkdownFolderOrDocumentsOrHomeOrWorkingFolder) {
    struct Case {
        std::string markdown_dir;
        std::optional<fs::path> documents;
        std::optional<fs::path> home;
        fs::path daily;
        fs::path weekly;
    };
    for (const Case& c : {
             // Surrounding whitespace is trimmed from the markdown folder, including U+3000,
             // U+00A0 and U+2003, and the result serves both summaries. A relative folder stays
             // relative.
             Case{"  /x/y\u3000", "/docs", "/home/u", "/x/y", "/x/y"},
             Case{"\t/x y\n", std::nullopt, std::nullopt, "/x y", "/x y"},
             Case{"notes", "/docs", "/home/u", "notes", "notes"},
             Case{"", "/docs", "/home/u", "/docs/Korvane/daily", "/docs/Korvane/weekly"},
             Case{" \u00a0\u2003 ", "/docs", "/home/u", "/docs/Korvane/daily", "/docs/Korvane/weekly"},
             Case{"", std::nullopt, "/home/u", "/home/u/Korvane/daily", "/home/u/Korvane/weekly"},
             Case{"", std::nullopt, std::nullopt, "./Korvane/daily", "./Korvane/weekly"},
         }) {
        SCOPED_TRACE(c.markdown_dir);
        Settings settings = default_settings();
        settings.markdown_dir = c.markdown_dir;
        FixedFolders folders;
        folders.docs = c.documents;
        folders.home_dir = c.home;
        EXPECT_EQ(daily_summary_dir(settings, folders), c.daily);
        EXPECT_EQ(weekly_summary_dir(settings, folders), c.weekly);
    }
}

}  // namespace
}  // namespace korvane
