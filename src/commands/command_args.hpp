#pragma once
// Taking a command's named arguments out of the page's JSON object, with the error texts the page
// sees: "invalid args `{key}` for command `{command}`: {cause}".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"
#include "records/records.hpp"
#include "settings/settings.hpp"
#include "settings/window_state.hpp"
#include "util/result.hpp"

namespace korvane::commands {

class CommandArgs {
public:
    // `payload` is the call's argument object; anything else holds no member.
    CommandArgs(std::string_view command, const nlohmann::json& payload) : command_(command), payload_(payload) {}

    std::string_view command() const { return command_; }

    // The shared state, or "state not managed for field `state` on command `{command}`. ..." while
    // start-up has not registered it.
    Result<AppState*> state(const App& app) const;

    Result<std::string> text(std::string_view key) const;
    Result<std::optional<std::string>> optional_text(std::string_view key) const;
    Result<std::int64_t> int64(std::string_view key) const;
    Result<std::optional<std::int64_t>> optional_int64(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_uint64(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<Settings> settings(std::string_view key) const;
    Result<WindowState> window_state(std::string_view key) const;
    Result<std::vector<SearchHit>> search_hits(std::string_view key) const;

private:
    // The member, or nullptr when absent.
    const nlohmann::json* member(std::string_view key) const;
    Err invalid(std::string_view key, std::string_view cause) const;
    Err missing(std::string_view key) const;

    std::string_view command_;
    const nlohmann::json& payload_;
};

}  // namespace korvane::commands
