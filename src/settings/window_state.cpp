/*
 * Loads and saves the window's compact size, full size and position as window-state.json in the
 * data folder, and applies the saved compact size and position to a window. A table of six keys
 * and member pointers drives both the strict reader and the writer. Every member is optional: it
 * is written as null when absent and left absent when read as null. Loading never reports failure;
 * a missing data folder, a missing file, bytes that are not UTF-8 and invalid text all give an
 * empty state.
 */
#include "settings/window_state.hpp"

#include <array>
#include <utility>
#include <variant>

#include "json/strict_reader.hpp"
#include "json/writer.hpp"
#include "util/atomic_file.hpp"
#include "util/utf8.hpp"
#include "util/overloaded.hpp"

namespace korvane {

namespace {

using Size = std::optional<std::uint32_t> WindowState::*;
using Coordinate = std::optional<std::int32_t> WindowState::*;

// The variant alternative tells the reader which integer range to check and the writer whether to
// write a signed or an unsigned number.
struct Field {
    std::string_view key;
    std::variant<Size, Coordinate> member;
};

// The six members in declaration order: the order of both JSON forms and of the array form.
constexpr std::array<Field, 6> kFields{{
    {"compactWidth", &WindowState::compact_width},
    {"compactHeight", &WindowState::compact_height},
    {"fullWidth", &WindowState::full_width},
    {"fullHeight", &WindowState::full_height},
    {"x", &WindowState::x},
    {"y", &WindowState::y},
}};

constexpr auto kKeys = json::keys_of(kFields);

// The array form must hold all six values.
constexpr json::RecordShape kShape{"struct WindowState", kKeys, false};

// null leaves the member absent; anything else must be an integer of the member's range.
template <class Int>
Status set_optional(std::optional<Int>& target, const json::Scalar& value, std::string_view expected) {
    // An explicit null resets the member, so a null in the text ends the same way as a member the
    // object leaves out.
    if (std::holds_alternative<std::nullptr_t>(value)) {
        target.reset();
        return success();
    }
    auto number = json::take_integer<Int>(value, expected);
    if (!number) return fail(number.error());
    target = *number;
    return success();
}

// Captures the state by reference. It is used only inside the read call that immediately follows.
json::FieldSetter setter_for(WindowState& state) {
    return [&state](std::size_t index, json::Scalar&& value) {
        return std::visit(Overloaded{
                              [&](Size member) { return set_optional(state.*member, value, "u32"); },
                              [&](Coordinate member) {
                                  return set_optional(state.*member, value, "i32");
                              },
                          },
                          kFields[index].member);
    };
}

std::string write_fields(const WindowState& state, bool pretty) {
    json::Writer writer(pretty);
    writer.begin_object();
    for (const Field& field : kFields) {
        writer.key(field.key);
        std::visit(Overloaded{
                       [&](Size member) {
                           const auto& size = state.*member;
                           // An absent value is written as null rather than left out, so every key
                           // is present in both forms.
                           size ? writer.unsigned_integer(*size) : writer.null();
                       },
                       [&](Coordinate member) {
                           const auto& coordinate = state.*member;
                           coordinate ? writer.integer(*coordinate) : writer.null();
                       },
                   },
                   field.member);
    }
    writer.end_object();
    return writer.take();
}

}  // namespace

Result<WindowState> read_window_state_text(std::string_view text) {
    // Starts with every member absent, so a member the object leaves out stays absent. The array
    // form must still hold all six values.
    WindowState state;
    if (auto read = json::read_record_text(text, kShape, setter_for(state)); !read) {
        return fail(read.error());
    }
    return state;
}

Result<WindowState> parse_window_state_arg(const nlohmann::json& value) {
    WindowState state;
    if (auto read = json::read_record_value(value, kShape, setter_for(state)); !read) {
        return fail(read.error());
    }
    return state;
}

std::string window_state_file_text(const WindowState& state) { return write_fields(state, true); }

std::string window_state_to_json(const WindowState& state) { return write_fields(state, false); }

std::optional<std::filesystem::path> window_state_path(
    const std::optional<std::filesystem::path>& data_folder) {
    // No data folder means no path. Loading then gives an empty state and writing fails.
    if (!data_folder) return std::nullopt;
    return *data_folder / "window-state.json";
}

WindowState load_window_state(const std::optional<std::filesystem::path>& data_folder) {
    const auto path = window_state_path(data_folder);
    if (!path) return {};
    const auto text = read_whole_file(*path);
    // Failures give an empty state without any warning, unlike load_settings.
    if (!text || !is_valid_utf8(*text)) return {};
    auto state = read_window_state_text(*text);
    if (!state) return {};
    return std::move(state).value();
}

Status write_window_state_file(const std::optional<std::filesystem::path>& data_folder,
                               const WindowState& state) {
    const auto path = window_state_path(data_folder);
    if (!path) return fail("无法获取数据目录");
    auto temp_path = *path;
    // window-state.json gives window-state.tmp as the temporary sibling.
    temp_path.replace_extension("tmp");
    // Private like every file of the data folder that we write.
    return replace_file_atomically(*path, temp_path, window_state_file_text(state), 0600);
}

void restore_window_state(MainWindow* window, const std::optional<std::filesystem::path>& data_folder) {
    // A null window is left alone and nothing is read.
    if (window == nullptr) return;
    const WindowState state = load_window_state(data_folder);
    // The full-view size is the page's to apply when it switches views; a value without its partner
    // is not applied. A refusal changes nothing we could act on.
    if (state.compact_width && state.compact_height) {
        (void)window->set_physical_size(*state.compact_width, *state.compact_height);
    }
    // The position is applied after the size, and only when both coordinates are stored.
    if (state.x && state.y) (void)window->set_physical_position(*state.x, *state.y);
}

}  // namespace korvane
