#pragma once
// Where the per-user key that protects the API key in settings.json comes from: the desktop's secret
// store, or a private file when no secret store answers.

#include <array>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace korvane {

// A 256-bit AES key.
using UserKey = std::array<unsigned char, 32>;

// The stored keys as far as they could be read now.
struct StoredKeys {
    std::vector<UserKey> keys;  // the preferred one first
    // Why a place that may hold a key could not be read (a locked or slow secret store, an unreadable
    // key file); "" when every place answered. A value that none of `keys` opens may then still be
    // ours, and only a later read can tell.
    std::string unavailable;
};

class UserKeySource {
public:
    virtual ~UserKeySource() = default;

    // The key to protect with: the stored one, or a new random key that is stored first.
    virtual Result<UserKey> get_or_create() = 0;

    // Every stored key that may have protected a value, the preferred one first; none when none is
    // stored yet. Reading never creates a key, so loading a file changes nothing on the system.
    virtual StoredKeys stored_keys() = 0;
};

// A fresh key from the system's cryptographic random source.
Result<UserKey> make_random_user_key();

}  // namespace korvane
