/*
 * Reads and writes the settings record in its file form and its compact page form, and supplies
 * its defaults. One table of JSON keys and member pointers drives the strict reader through
 * set_field and the writer through write_fields. Each reader starts from default_settings() and
 * overwrites only the fields its input names. load_settings and write_settings_file add the API
 * key step: they reveal the key through the codec after parsing and protect it before writing. A
 * stored key that cannot be revealed yet is carried through a save unchanged.
 */
#include "settings/settings.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <variant>

#include "json/strict_reader.hpp"
#include "json/writer.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/os_error.hpp"
#include "util/utf8.hpp"
#include "util/overloaded.hpp"

namespace korvane {

namespace {

// Text of the daily summary prompt; eleven lines, no line feed after the last.
constexpr std::string_view kDailyTemplate =
    "你是「栖语匣」的每日汇总助手。请根据下面提供的当日条目，写一份 Markdown 汇总。\n"
    "\n"
    "要求：\n"
    "1. 顶部写一段「今日总览」（2-4 句话概括今天关注的重点）。\n"
    "2. 按固定分类分节（灵感、代码、文章、链接、待办、其他），每节下列出条目：每条格式：**标题**（标签：`#标签`）——一句话摘要；空分类不出现。\n"
    "3. 最后写「值得回看」，挑 1-3 条最值得回看的条目并说明原因。\n"
    "4. 使用中文，不要编造条目里没有的内容。\n"
    "\n"
    "日期：{date}\n"
    "当日条目：\n"
    "{entries}";
// Text of the weekly summary prompt, built the same way.
constexpr std::string_view kWeeklyTemplate =
    "你是「栖语匣」的每周汇总助手。请根据下面提供的本周条目，写一份 Markdown 周报。\n"
    "\n"
    "要求：\n"
    "1. 顶部写一段「本周总览」（3-5 句话概括本周关注的重点与进展）。\n"
    "2. 按固定分类分节（灵感、代码、文章、链接、待办、其他），每节下列出条目：每条格式：**标题**（标签：`#标签`）——一句话摘要；空分类不出现。\n"
    "3. 最后写「下周值得关注」，挑 1-3 条需要跟进或回看的内容并说明原因。\n"
    "4. 使用中文，不要编造条目里没有的内容。\n"
    "\n"
    "周次：{week}（{range}）\n"
    "本周条目：\n"
    "{entries}";

// The sixteen fields, in declaration order, with their JSON keys. This one table drives every reader
// and writer, so a field can be neither read nor written under a different key or position.
using Member = std::variant<std::string Settings::*, std::uint64_t Settings::*,
                            std::uint8_t Settings::*, bool Settings::*>;

// One table row: the JSON key and a pointer to its member. The member's alternative in Member
// selects the type check on read and the writer call on write.
struct Field {
    std::string_view key;
    Member member;
};

// The index the reader passes to the setter is a position in this table, so reordering rows
// changes which member each array element fills.
constexpr std::array<Field, 16> kFields{{
    {"apiKey", &Settings::api_key},
    {"baseUrl", &Settings::base_url},
    {"model", &Settings::model},
    {"summaryTime", &Settings::summary_time},
    {"idleThresholdMin", &Settings::idle_threshold_min},
    {"markdownDir", &Settings::markdown_dir},
    {"promptTemplate", &Settings::prompt_template},
    {"hotkey", &Settings::hotkey},
    {"autostart", &Settings::autostart},
    {"aiAnswerEnabled", &Settings::ai_answer_enabled},
    {"pollIntervalMs", &Settings::poll_interval_ms},
    {"theme", &Settings::theme},
    {"weeklySummaryDay", &Settings::weekly_summary_day},
    {"weeklySummaryTime", &Settings::weekly_summary_time},
    {"weeklyPromptTemplate", &Settings::weekly_prompt_template},
    {"dedupScope", &Settings::dedup_scope},
}};

constexpr auto kKeys = json::keys_of(kFields);

// Short arrays are allowed: the fields they leave out keep their defaults.
constexpr json::RecordShape kShape{"struct Settings", kKeys, true};

template <class T>
Status store(Result<T>&& taken, T& target) {
    if (!taken) return fail(taken.error());
    target = std::move(taken).value();
    return success();
}

// Stores one field's value, with the kind checks every settings reader shares.
Status set_field(Settings& settings, std::size_t index, json::Scalar&& value) {
    // The member pointer's type picks the check. A string field takes only a string, a bool field
    // only a boolean, and the integer fields go through take_integer at their own width, u64 or
    // u8.
    return std::visit(
        Overloaded{
            [&](std::string Settings::*member) {
                return store(json::take_string(std::move(value)), settings.*member);
            },
            [&](std::uint64_t Settings::*member) {
                return store(json::take_integer<std::uint64_t>(value, "u64"), settings.*member);
            },
            [&](std::uint8_t Settings::*member) {
                return store(json::take_integer<std::uint8_t>(value, "u8"), settings.*member);
            },
            [&](bool Settings::*member) { return store(json::take_boolean(value), settings.*member); },
        },
        kFields[index].member);
}

json::FieldSetter setter_for(Settings& settings) {
    // The setter holds a reference to the record, so the record must outlive the read. Both
    // readers keep it on their stack for exactly that call.
    return [&settings](std::size_t index, json::Scalar&& value) {
        return set_field(settings, index, std::move(value));
    };
}

std::string write_fields(const Settings& settings, bool pretty) {
    json::Writer writer(pretty);
    writer.begin_object();
    // Every field is written in table order, whatever its value. The pretty flag is the only
    // difference between the file text and the compact page form.
    for (const Field& field : kFields) {
        writer.key(field.key);
        std::visit(Overloaded{
                       [&](std::string Settings::*member) { writer.string(settings.*member); },
                       [&](std::uint64_t Settings::*member) {
                           writer.unsigned_integer(settings.*member);
                       },
                       [&](std::uint8_t Settings::*member) {
                           writer.unsigned_integer(settings.*member);
                       },
                       [&](bool Settings::*member) { writer.boolean(settings.*member); },
                   },
                   field.member);
    }
    writer.end_object();
    return writer.take();
}

std::filesystem::path summary_dir(const Settings& settings, const KnownFolders& folders,
                                  std::string_view kind) {
    // A non-blank folder is used as it is for both kinds, with no daily or weekly subfolder; "
    // /notes " gives /notes. Only a blank value falls through to the known folders.
    const std::string_view custom = trim_unicode(settings.markdown_dir);
    if (!custom.empty()) return std::filesystem::path(std::string(custom));
    auto base = folders.documents();
    // Each fallback applies only when the folder before it is unknown. The kind's subfolder is
    // added to whichever base was found, "." included.
    if (!base) base = folders.home();
    if (!base) base = std::filesystem::path(".");
    return *base / "Korvane" / std::string(kind);
}

}  // namespace

std::chrono::milliseconds settings_milliseconds(std::uint64_t count) {
    // A count of 2^64−1 becomes 31,536,000,000 ms (365 days). Smaller counts pass unchanged, so
    // the signed count never receives a value above that.
    constexpr auto kLongest = static_cast<std::uint64_t>(kLongestSettingsWait.count());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(count, kLongest)));
}

Settings default_settings() {
    Settings settings;
    settings.api_key = "";
    settings.base_url = "https://api.openai.com/v1";
    settings.model = "gpt-4o-mini";
    settings.summary_time = "00:15";
    settings.idle_threshold_min = 5;
    settings.markdown_dir = "";
    settings.prompt_template = std::string(kDailyTemplate);
    settings.hotkey = "ctrl+alt+space";
    settings.autostart = false;
    settings.ai_answer_enabled = true;
    settings.poll_interval_ms = 500;
    settings.theme = "light";
    settings.weekly_summary_day = 1;
    settings.weekly_summary_time = "00:15";
    settings.weekly_prompt_template = std::string(kWeeklyTemplate);
    settings.dedup_scope = "day";
    return settings;
}

Result<Settings> read_settings_text(std::string_view text) {
    Settings settings = default_settings();
    // The reader overwrites only the fields it finds, so absent fields keep these defaults. On any
    // error the partly filled record is dropped.
    if (auto read = json::read_record_text(text, kShape, setter_for(settings)); !read) {
        return fail(read.error());
    }
    return settings;
}

Result<Settings> parse_settings_arg(const nlohmann::json& value) {
    Settings settings = default_settings();
    // Works the same way as read_settings_text, but on an already parsed JSON value. Absent fields
    // take defaults, not the current settings.
    if (auto read = json::read_record_value(value, kShape, setter_for(settings)); !read) {
        return fail(read.error());
    }
    return settings;
}

std::string settings_file_text(const Settings& settings) { return write_fields(settings, true); }

std::string settings_to_json(const Settings& settings) { return write_fields(settings, false); }

LoadedSettings load_settings(const std::filesystem::path& path, ApiKeyCodec& codec) {
    // A file we cannot use at all is the normal first start: no warning for it.
    const auto text = read_whole_file(path);
    // A failed read of any kind and bytes that are not UTF-8 are both treated as a first start.
    if (!text || !is_valid_utf8(*text)) return {default_settings(), true, {}};
    auto settings = read_settings_text(*text);
    if (!settings) {
        log_target("korvane_lib::settings")
            ->warn("settings 解析失败: {}，使用默认值", settings.error());
        return {default_settings(), true, {}};
    }
    // defaulted is false from here on, even when the key cannot be revealed.
    LoadedSettings loaded{std::move(settings).value(), false, {}};
    // A hand-edited plain key is taken as it is; the next write protects it.
    if (!loaded.settings.api_key.empty()) {
        // There are three outcomes. Unmarked text comes back as itself. A marked value that opens
        // gives the key. One that does not open gives "", with unavailable set only when some key
        // source did not answer.
        RevealedKey revealed = codec.reveal(loaded.settings.api_key);
        if (!revealed.unavailable.empty()) {
            log_target("korvane_lib::settings")
                ->warn("the API key could not be revealed ({}); the stored key is kept, and revealing it is "
                       "tried again at the next save",
                       revealed.unavailable);
            // The stored text is moved aside before api_key is overwritten below. The record then
            // shows "" while the protected text survives for write_settings_file.
            loaded.unrevealed_api_key = std::move(loaded.settings.api_key);
        }
        // For a marked value that no answering source could open, both api_key and
        // unrevealed_api_key end up "", so the next save writes "".
        loaded.settings.api_key = std::move(revealed.key);
    }
    return loaded;
}

Status write_settings_file(const Settings& settings, const std::filesystem::path& path,
                           ApiKeyCodec& codec, std::string_view unrevealed_api_key) {
    // A bare file name has no parent folder, so nothing is created for it.
    if (const auto folder = path.parent_path(); !folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail(os_error_text(ec));
    }
    // Works on a copy, so the caller's record keeps the plain key.
    Settings stored = settings;
    if (!stored.api_key.empty()) {
        // Without a protected form there is nothing we may write: never fall back to the plain key.
        auto protected_key = codec.protect(stored.api_key);
        if (!protected_key) return fail(protected_key.error());
        stored.api_key = std::move(protected_key).value();
    } else {
        // Reached only when the record's key is blank. The held-back protected text, or "" when
        // there is none, is written as it is, without passing through the codec.
        stored.api_key = std::string(unrevealed_api_key);
    }
    auto temp_path = path;
    // settings.json gives settings.json.tmp beside it.
    temp_path.replace_extension("json.tmp");
    return replace_file_atomically(path, temp_path, settings_file_text(stored), 0600);
}

std::filesystem::path daily_summary_dir(const Settings& settings, const KnownFolders& folders) {
    return summary_dir(settings, folders, "daily");
}

std::filesystem::path weekly_summary_dir(const Settings& settings, const KnownFolders& folders) {
    return summary_dir(settings, folders, "weekly");
}

}  // namespace korvane
