#pragma once
// Protects the API key with AES-256-GCM under the per-user key. The stored text is a fixed marker
// followed by Base64 of nonce (12 bytes) | ciphertext | tag (16 bytes); a fresh random nonce is used
// for every protect, so the same key never gives the same text twice.

#include <string>
#include <string_view>

#include "settings/api_key_codec.hpp"
#include "settings/user_key_source.hpp"

namespace korvane {

class AesGcmKeyCodec final : public ApiKeyCodec {
public:
    // Marks a stored value as protected; anything without it is a plain key from a hand-edited file.
    static constexpr std::string_view kMarker = "korvane-protected:v1:";

    explicit AesGcmKeyCodec(UserKeySource& keys) : keys_(keys) {}

    // "" stays "" (no key is made for it); otherwise the marker and Base64 text.
    Result<std::string> protect(std::string_view key) override;

    // The key; "" when the value carries the marker but cannot be decoded, or cannot be decrypted
    // with any stored key (unavailable when some stored key could not be read); the value itself when
    // it carries no marker.
    RevealedKey reveal(std::string_view stored) override;

private:
    UserKeySource& keys_;
};

}  // namespace korvane
