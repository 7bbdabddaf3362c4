#pragma once
// The per-user key kept in the desktop's Secret Service (libsecret), stored as Base64 text under the
// schema "com.korvane.desktop.ApiKeyProtection". Every operation is bounded by our own time limit: a
// locked keyring can keep a call waiting on a password prompt for ever, and the caller then falls
// back to the key file.

#include <chrono>

#include "settings/user_key_source.hpp"

namespace korvane {

class SecretServiceKeySource final : public UserKeySource {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{4000};

    explicit SecretServiceKeySource(std::chrono::milliseconds time_limit = kDefaultTimeLimit)
        : time_limit_(time_limit) {}

    // A key that is stored but locked, or damaged, is an error: a new one would replace it in the
    // keyring and make every value protected with it unreadable.
    Result<UserKey> get_or_create() override;
    // Reading never unlocks the keyring (that would ask for a password) and never creates a key. A
    // locked or damaged item, no answer in time or no service at all is reported as unavailable.
    StoredKeys stored_keys() override;

private:
    std::chrono::milliseconds time_limit_;
};

}  // namespace korvane
