/*
 * Fills a fresh 256-bit key from OpenSSL's RAND_bytes and fails unless it returns 1.
 */
#include "settings/user_key_source.hpp"

#include <openssl/rand.h>

namespace korvane {

Result<UserKey> make_random_user_key() {
    UserKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        return fail("the system's random source gave no key");
    }
    return key;
}

}  // namespace korvane
