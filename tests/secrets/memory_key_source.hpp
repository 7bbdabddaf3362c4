#pragma once
// A key source held in memory, for tests: its stored keys are what the test puts there, and it can be
// told to fail every call (a read then reports the failure as unavailable).

#include <optional>
#include <string>
#include <vector>

#include "settings/user_key_source.hpp"

namespace korvane::testing {

class MemoryKeySource final : public UserKeySource {
public:
    MemoryKeySource() = default;
    explicit MemoryKeySource(std::vector<UserKey> stored) : keys(std::move(stored)) {}

    Result<UserKey> get_or_create() override {
        ++calls;
        if (failure) return fail(*failure);
        if (keys.empty()) keys.push_back(make_random_user_key().value());
        return keys.front();
    }

    StoredKeys stored_keys() override {
        ++calls;
        if (failure) return {{}, *failure};
        return {keys, {}};
    }

    std::vector<UserKey> keys;
    std::optional<std::string> failure;
    int calls = 0;
};

inline UserKey key_filled_with(unsigned char byte) {
    UserKey key{};
    key.fill(byte);
    return key;
}

}  // namespace korvane::testing
