#include "settings/aes_gcm_key_codec.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "settings/base64.hpp"

namespace korvane {

namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The marker is bound into the tag as associated data, so a value cannot be replayed under another
// format version.
bool add_marker_as_aad(EVP_CIPHER_CTX* context) {
    int unused = 0;
    return EVP_CipherUpdate(context, nullptr, &unused, bytes_of(AesGcmKeyCodec::kMarker),
                            static_cast<int>(AesGcmKeyCodec::kMarker.size())) == 1;
}

std::optional<std::vector<unsigned char>> encrypt(const UserKey& key, std::string_view plain) {
    std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
    unsigned char* const nonce = sealed.data();
    unsigned char* const cipher = nonce + kNonceSize;
    unsigned char* const tag = cipher + plain.size();
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return std::nullopt;

    const CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        !add_marker_as_aad(context.get()) ||
        EVP_EncryptUpdate(context.get(), cipher, &written, bytes_of(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + written, &final_written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) !=
            1) {
        return std::nullopt;
    }
    return sealed;
}

// std::nullopt when the key is not the one the value was sealed with, or the value was altered.
std::optional<std::string> decrypt(const UserKey& key, const std::vector<unsigned char>& sealed) {
    const unsigned char* const nonce = sealed.data();
    const unsigned char* const cipher = nonce + kNonceSize;
    const std::size_t cipher_size = sealed.size() - kNonceSize - kTagSize;
    // OpenSSL takes the expected tag through a non-const pointer; give it a copy.
    std::vector<unsigned char> tag(cipher + cipher_size, cipher + cipher_size + kTagSize);

    std::string plain(cipher_size, '\0');
    auto* const plain_bytes = reinterpret_cast<unsigned char*>(plain.data());
    const CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        !add_marker_as_aad(context.get()) ||
        EVP_DecryptUpdate(context.get(), plain_bytes, &written, cipher,
                          static_cast<int>(cipher_size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plain_bytes + written, &final_written) != 1) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace

Result<std::string> AesGcmKeyCodec::protect(std::string_view key) {
    if (key.empty()) return std::string();
    const auto user_key = keys_.get_or_create();
    if (!user_key) return fail("cannot protect the API key: " + user_key.error());
    const auto sealed = encrypt(*user_key, key);
    if (!sealed) return fail("cannot protect the API key: encryption failed");
    return std::string(kMarker) + base64_encode(*sealed);
}

RevealedKey AesGcmKeyCodec::reveal(std::string_view stored) {
    if (!stored.starts_with(kMarker)) return {std::string(stored), {}};
    stored.remove_prefix(kMarker.size());
    const auto sealed = base64_decode(stored);
    if (!sealed || sealed->size() < kNonceSize + kTagSize) return {};
    StoredKeys candidates = keys_.stored_keys();
    // The tag tells which key sealed the value: one made while the secret store was unavailable may
    // have used the file's key, a later one the secret store's.
    for (const UserKey& candidate : candidates.keys) {
        if (auto plain = decrypt(candidate, *sealed)) return {std::move(*plain), {}};
    }
    return {{}, std::move(candidates.unavailable)};
}

}  // namespace korvane
