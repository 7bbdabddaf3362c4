#pragma once
// Where the per-user key that protects the API key in settings.json comes from: the desktop's secret
// store, or a private file when no secret store answers.

#include <array>
#include <vector>

#include "util/result.hpp"

namespace korvane {

// A 256-bit AES key.
using UserKey = std::array<unsigned char, 32>;

class UserKeySource {
public:
    virtual ~UserKeySource() = default;

    // The key to protect with: the stored one, or a new random key that is stored first.
    virtual Result<UserKey> get_or_create() = 0;

    // Every stored key that may have protected a value, the preferred one first; empty when none is
    // stored yet. Reading never creates a key, so loading a file changes nothing on the system.
    virtual Result<std::vector<UserKey>> stored_keys() = 0;
};

// A fresh key from the system's cryptographic random source.
Result<UserKey> make_random_user_key();

}  // namespace korvane
