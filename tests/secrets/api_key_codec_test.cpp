/*
 * Checks AesGcmKeyCodec, which turns an API key into stored text with protect and back into the
 * key with reveal, using user keys from a key source. It also checks the Base64 helpers that the
 * stored text depends on. MemoryKeySource lets each test choose which user keys exist, or a
 * failure text for the source to report. Protected text is kMarker followed by Base64 of the
 * nonce, ciphertext and tag. with_payload decodes that text, changes bytes and encodes it again to
 * make damaged values. reveal returns text, not an error: values without the marker come back
 * unchanged, and protected values it cannot decrypt come back empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "secrets/memory_key_source.hpp"
#include "settings/aes_gcm_key_codec.hpp"
#include "settings/base64.hpp"

namespace korvane {
namespace {

using testing::key_filled_with;
using testing::MemoryKeySource;

// Only text that starts with this prefix is treated as protected. Anything else is revealed
// exactly as it is.
constexpr std::string_view kMarker = AesGcmKeyCodec::kMarker;

// The stored text with its decoded payload changed by `change`, then encoded again.
std::string with_payload(const std::string& stored, void (*change)(std::vector<unsigned char>&)) {
    // .value() assumes the text decodes, so callers pass only protect's output. Re-adding the
    // marker keeps the result a protected value, which reveal must then fail to decrypt.
    auto payload = base64_decode(std::string_view(stored).substr(kMarker.size())).value();
    change(payload);
    return std::string(kMarker) + base64_encode(payload);
}

TEST(AesGcmKeyCodec, RevealsWhatItProtected) {
    MemoryKeySource keys;
    AesGcmKeyCodec codec(keys);
    // Includes non-ASCII text, a newline, quotes and a 1000-byte key, to show that protect places
    // no limit on content or size.
    const std::vector<std::string> keys_to_protect = {"sk-abc123", "x", "密钥 with spaces\n\"quotes\"",
                                                      std::string(1000, 'k')};
    for (const std::string& key : keys_to_protect) {
        const auto stored = codec.protect(key);
        ASSERT_TRUE(stored.ok()) << stored.error();
        EXPECT_TRUE(stored->starts_with(kMarker));
        if (key.size() > 4) {  // a short key can turn up in Base64 text by chance
            EXPECT_EQ(stored->find(key), std::string::npos) << "the key shows through";
        }
        // nonce (12) + ciphertext + tag (16)
        const auto payload = base64_decode(std::string_view(*stored).substr(kMarker.size()));
        ASSERT_TRUE(payload.has_value());
        // For example, sk-abc123 has 9 bytes and gives 12 + 9 + 16 = 37 payload bytes. The
        // ciphertext is exactly as long as the key, with no padding.
        EXPECT_EQ(payload->size(), 12 + key.size() + 16);
        EXPECT_EQ(codec.reveal(*stored).key, key);
    }
}

TEST(AesGcmKeyCodec, TwoProtectionsOfOneKeyDiffer) {
    MemoryKeySource keys;
    AesGcmKeyCodec codec(keys);
    const auto first = codec.protect("sk-same");
    const auto second = codec.protect("sk-same");
    ASSERT_TRUE(first.ok() && second.ok());
    // Each protection uses a new nonce, so two outputs for the same key differ, yet both reveal to
    // it.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(codec.reveal(*first).key, "sk-same");
    EXPECT_EQ(codec.reveal(*second).key, "sk-same");
}

// An empty key stays empty, and the key source must not gain a key, so protect has to handle the
// empty case before asking for a user key.
TEST(AesGcmKeyCodec, AnEmptyKeyStaysEmptyWithoutMakingAUserKey) {
    MemoryKeySource keys;
    AesGcmKeyCodec codec(keys);
    const auto stored = codec.protect("");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, "");
    EXPECT_TRUE(keys.keys.empty());
    EXPECT_EQ(codec.reveal("").key, "");
}

TEST(AesGcmKeyCodec, AValueWithoutTheMarkerIsAPlainKey) {
    MemoryKeySource keys;
    keys.failure = "no key source at all";  // a plain key needs no user key
    AesGcmKeyCodec codec(keys);
    // Values that resemble the marker but do not start with kMarker come back unchanged. Leading
    // and trailing spaces are kept too.
    for (const char* plain : {"sk-plain", " sk-with-space ", "korvane-protected:v2:abcd",
                              "Korvane-protected:v1:abcd", "korvane-protected:v1"}) {
        EXPECT_EQ(codec.reveal(plain).key, plain);
    }
}

// Every case that cannot be decrypted reveals an empty key with an empty unavailable text. A wrong
// user key or a missing one is an ordinary answer, not a failure of the key source.
TEST(AesGcmKeyCodec, AProtectedValueThatCannotBeDecryptedRevealsEmpty) {
    MemoryKeySource keys;
    AesGcmKeyCodec codec(keys);
    const std::string stored = codec.protect("sk-secret").value();
    ASSERT_EQ(codec.reveal(stored).key, "sk-secret");

    MemoryKeySource other_keys({key_filled_with(0x42)});
    AesGcmKeyCodec other_user(other_keys);
    MemoryKeySource no_keys;
    AesGcmKeyCodec no_user_key(no_keys);
    MemoryKeySource broken_keys;
    broken_keys.failure = "key store broken";
    AesGcmKeyCodec broken(broken_keys);

    struct Case {
        const char* name;
        AesGcmKeyCodec& codec;
        std::string stored;
    };
    // p[12] is the first ciphertext byte after the 12-byte nonce. resize(27) leaves one byte fewer
    // than the nonce and tag need (28). Cutting one character breaks the Base64 length, and the
    // strict decoder refuses "!!!!" and embedded white space.
    const std::vector<Case> cases = {
        {"nonce changed", codec, with_payload(stored, [](auto& p) { p[0] ^= 1; })},
        {"ciphertext changed", codec, with_payload(stored, [](auto& p) { p[12] ^= 0x80; })},
        {"tag changed", codec, with_payload(stored, [](auto& p) { p.back() ^= 1; })},
        {"tag cut short", codec, with_payload(stored, [](auto& p) { p.resize(p.size() - 3); })},
        {"shorter than nonce and tag", codec, with_payload(stored, [](auto& p) { p.resize(27); })},
        {"marker only", codec, std::string(kMarker)},
        {"one character cut", codec, stored.substr(0, stored.size() - 1)},
        {"not Base64", codec, std::string(kMarker) + "!!!!" + stored.substr(kMarker.size() + 4)},
        {"white space inside", codec, stored.substr(0, kMarker.size() + 4) + " " +
                                          stored.substr(kMarker.size() + 4)},
        {"another user's key", other_user, stored},
        {"no user key stored", no_user_key, stored},
    };
    for (const Case& c : cases) {
        const RevealedKey revealed = c.codec.reveal(c.stored);
        EXPECT_EQ(revealed.key, "") << c.name;
        EXPECT_EQ(revealed.unavailable, "") << c.name << ": every key source answered";
    }
    EXPECT_TRUE(no_keys.keys.empty()) << "reading must not create a key";
}

// The key that wrote the value comes second in this source, so reveal must keep trying after the
// first key fails to decrypt it.
TEST(AesGcmKeyCodec, TriesEveryStoredKey) {
    MemoryKeySource old_keys({key_filled_with(1)});
    const std::string stored = AesGcmKeyCodec(old_keys).protect("sk-old").value();

    MemoryKeySource both({key_filled_with(2), key_filled_with(1)});
    EXPECT_EQ(AesGcmKeyCodec(both).reveal(stored).key, "sk-old");
}

// The key source's failure text has to reach the caller, while the key being protected must not
// appear in the error.
TEST(AesGcmKeyCodec, ProtectFailsWhenNoUserKeyCanBeHad) {
    MemoryKeySource keys;
    keys.failure = "nowhere to keep a key";
    AesGcmKeyCodec codec(keys);
    const auto stored = codec.protect("sk-abc");
    ASSERT_FALSE(stored.ok());
    EXPECT_NE(stored.error().find("nowhere to keep a key"), std::string::npos) << stored.error();
    EXPECT_EQ(stored.error().find("sk-abc"), std::string::npos) << "the key shows in the error";
}

TEST(Base64, EncodesAndDecodesTheStandardForm) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // RFC 4648 test vectors, plus bytes that use the last two alphabet characters.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="},
                          Case{"foobar", "Zm9vYmFy"}, Case{"\xfb\xff\xbf", "+/+/"}}) {
        const std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        // Encoding is compared exactly, so the output always carries '=' padding up to a multiple
        // of four characters.
        EXPECT_EQ(base64_encode(bytes), c.text);
        EXPECT_EQ(base64_decode(c.text), bytes) << c.text;
    }
    // Decoding is strict. Too few or too many '=', missing padding, '=' at the start or in the
    // middle, a newline, a space and the URL-safe '-' and '_' are all refused.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v=", "Zm=v", "=Zm9", "Zm9v\n", "Zm 9v", "Zm-_"}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace korvane
