#pragma once
#include <cstdint>
#include <optional>

namespace korvane {

// How long the user has not touched keyboard or mouse; nullopt when the system cannot tell.
class IdleTime {
public:
    virtual ~IdleTime() = default;
    virtual std::optional<std::uint64_t> idle_milliseconds() = 0;
};

}  // namespace korvane
