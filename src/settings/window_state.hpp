#pragma once
// The window geometry the page remembers (compact and full sizes, position), its file
// window-state.json in the data folder, and restoring it onto the main window at start.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/main_window.hpp"
#include "util/result.hpp"

namespace korvane {

// Physical pixels. An absent member is written as null.
struct WindowState {
    std::optional<std::uint32_t> compact_width;   // "compactWidth"
    std::optional<std::uint32_t> compact_height;  // "compactHeight"
    std::optional<std::uint32_t> full_width;      // "fullWidth"
    std::optional<std::uint32_t> full_height;     // "fullHeight"
    std::optional<std::int32_t> x;                // "x"
    std::optional<std::int32_t> y;                // "y"

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The file's text: an object, or an array of exactly six values; a key twice is an error. Errors carry
// their position.
Result<WindowState> read_window_state_text(std::string_view text);

// The same record from a parsed command argument; errors carry no position.
Result<WindowState> parse_window_state_arg(const nlohmann::json& value);

// The file form (one member per line) and the compact form the page receives.
std::string window_state_file_text(const WindowState& state);
std::string window_state_to_json(const WindowState& state);

// data folder / "window-state.json", or nothing without a data folder.
std::optional<std::filesystem::path> window_state_path(
    const std::optional<std::filesystem::path>& data_folder);

// Never fails: any problem gives the record with every member absent. Nothing is logged.
WindowState load_window_state(const std::optional<std::filesystem::path>& data_folder);

// Replaces the file through the temporary sibling window-state.tmp. The data folder must exist
// already (start-up creates it).
Status write_window_state_file(const std::optional<std::filesystem::path>& data_folder,
                               const WindowState& state);

// Applies the saved compact size and position to the window, each only when both of its values are
// saved; refusals are ignored. No window: nothing happens.
void restore_window_state(MainWindow* window, const std::optional<std::filesystem::path>& data_folder);

}  // namespace korvane
