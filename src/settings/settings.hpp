#pragma once
// The user's configuration: the record, its defaults, the file settings.json in the data folder, the
// compact form the page receives, and the folders that summary files go to.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/known_folders.hpp"
#include "settings/api_key_codec.hpp"
#include "util/result.hpp"

namespace korvane {

// Field order is the order of every JSON form and of the array form. `Settings{}` is a blank record;
// default_settings() gives the defaults. Nothing is validated here: the
// limits that saving through the page applies (times, weekday 1..7, the three themes) do not hold for
// a hand-edited file, and the users of each field cope with what it holds.
struct Settings {
    std::string api_key;          // "apiKey"; plain everywhere except inside the settings file
    std::string base_url;         // "baseUrl"
    std::string model;            // "model"
    std::string summary_time;     // "summaryTime", "HH:MM" local time of the daily summary
    std::uint64_t idle_threshold_min = 0;  // "idleThresholdMin", minutes
    std::string markdown_dir;     // "markdownDir"; blank means the default summary folders
    std::string prompt_template;  // "promptTemplate", daily, with {date} and {entries}
    std::string hotkey;           // "hotkey"
    bool autostart = false;       // "autostart"
    bool ai_answer_enabled = false;        // "aiAnswerEnabled"
    std::uint64_t poll_interval_ms = 0;    // "pollIntervalMs"
    std::string theme;            // "theme"
    std::uint8_t weekly_summary_day = 0;   // "weeklySummaryDay", ISO weekday 1 = Monday
    std::string weekly_summary_time;       // "weeklySummaryTime"
    std::string weekly_prompt_template;    // "weeklyPromptTemplate", with {week}, {range}, {entries}
    std::string dedup_scope;      // "dedupScope": "all" stores a text once for ever, else once a day

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The longest wait that a number of milliseconds from the settings stands for. The fields are unsigned
// 64-bit, the count of a duration is signed: from 2^63 on a plain conversion would wrap to a negative
// wait, so every such number is clamped before it becomes a duration.
inline constexpr std::chrono::milliseconds kLongestSettingsWait = std::chrono::hours(24 * 365);

// `count` milliseconds as a duration, at most kLongestSettingsWait.
std::chrono::milliseconds settings_milliseconds(std::uint64_t count);

// A fresh record of the default values.
Settings default_settings();

struct LoadedSettings {
    Settings settings;
    // True when the defaults stand in for a file that is missing, unreadable or invalid.
    bool defaulted = false;
    // The file's protected API key when it could not be revealed because the source of its keys was
    // unavailable (a locked or slow keyring); `settings.api_key` is then "". "" otherwise.
    std::string unrevealed_api_key;
};

// Reads the settings file; never fails. A file that is missing, unreadable or not UTF-8 gives the
// defaults silently; a file that is not a valid settings text gives them with one warning. The stored
// API key is revealed through `codec`; a key that could not be revealed for now is kept in
// `unrevealed_api_key`, with one warning (which never holds the key).
LoadedSettings load_settings(const std::filesystem::path& path, ApiKeyCodec& codec);

// Replaces the settings file (folders created, temporary sibling "*.json.tmp", mode 0600). The API key
// is written only in its protected form: when `codec` cannot protect it nothing is written. A record
// whose key is "" while `unrevealed_api_key` is not writes that stored text back unchanged: a key that
// could not be revealed is never lost to a save.
Status write_settings_file(const Settings& settings, const std::filesystem::path& path,
                           ApiKeyCodec& codec, std::string_view unrevealed_api_key = {});

// A settings JSON text, exactly as the file holds it (the API key as stored); errors carry their
// position. Fields the text leaves out take their defaults.
Result<Settings> read_settings_text(std::string_view text);

// The file's text of a record, one member per line, the API key written as the record holds it.
std::string settings_file_text(const Settings& settings);

// The compact form the page receives, the API key plain.
std::string settings_to_json(const Settings& settings);

// The "settings" argument of a save: an object or an array of at most sixteen elements; fields left
// out take their defaults (not the current values). Errors carry no position.
Result<Settings> parse_settings_arg(const nlohmann::json& value);

// Where summary files go: the trimmed markdown folder when one is set (for both kinds), otherwise
// Documents/Korvane/daily or weekly, falling back to the home folder and then to ".". Creates nothing.
std::filesystem::path daily_summary_dir(const Settings& settings, const KnownFolders& folders);
std::filesystem::path weekly_summary_dir(const Settings& settings, const KnownFolders& folders);

}  // namespace korvane
