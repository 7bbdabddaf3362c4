/*
 * Tests FallbackKeySource, which pairs a preferred key source with a fallback. get_or_create uses
 * the preferred source while it answers; once it fails, the fallback is used from then on, with
 * one logged warning naming the failure and the location passed to the constructor. stored_keys
 * asks both sources every time and lists their keys preferred first, reporting a failure as
 * unavailable. MemoryKeySource lets each test set the stored keys, inject a failure and count
 * calls. The last two tests put AesGcmKeyCodec on top to show that a sealed value stays
 * recoverable when the preferred source is locked, or returns with a different key.
 */
#include <gtest/gtest.h>

#include <string>

#include "secrets/memory_key_source.hpp"
#include "settings/aes_gcm_key_codec.hpp"
#include "settings/fallback_key_source.hpp"
#include "settings/key_file_source.hpp"
#include "support/test_support.hpp"

namespace korvane {
namespace {

using testing::key_filled_with;
using testing::LogCapture;
using testing::MemoryKeySource;
using testing::TempDir;

// With the fallback empty, any call that reached it would make MemoryKeySource push a fresh random
// key, so an empty fallback afterwards proves it was never asked.
TEST(FallbackKeySource, UsesThePreferredSourceWhileItWorks) {
    const LogCapture log;
    MemoryKeySource preferred({key_filled_with(1)});
    MemoryKeySource fallback;
    FallbackKeySource keys(preferred, fallback, "the key file");

    EXPECT_EQ(keys.get_or_create().value(), key_filled_with(1));
    EXPECT_EQ(keys.stored_keys().keys, std::vector<UserKey>{key_filled_with(1)});
    EXPECT_TRUE(fallback.keys.empty()) << "no fallback key may be made while the preferred works";
    EXPECT_TRUE(log.lines().empty());
}

// Two get_or_create calls but preferred.calls of 1 shows the failure is remembered and the
// preferred source is not retried for creation; the warning is likewise logged once, not once per
// call.
TEST(FallbackKeySource, FallsBackWithOneWarningAndMakesNoFurtherKeyThere) {
    const LogCapture log;
    MemoryKeySource preferred;
    preferred.failure = "no answer within 4 s";
    MemoryKeySource fallback({key_filled_with(2)});
    FallbackKeySource keys(preferred, fallback, "/home/u/.config/com.korvane.desktop/api-key.key");

    EXPECT_EQ(keys.get_or_create().value(), key_filled_with(2));
    EXPECT_EQ(keys.get_or_create().value(), key_filled_with(2));
    EXPECT_EQ(preferred.calls, 1);
    // Reading asks again: the preferred source may hold the key a value needs, and may be back.
    const StoredKeys read = keys.stored_keys();
    EXPECT_EQ(read.keys, std::vector<UserKey>{key_filled_with(2)});
    EXPECT_EQ(read.unavailable, "no answer within 4 s");
    // The count rises to 2 only through stored_keys, which asks the preferred source again even
    // after it has failed.
    EXPECT_EQ(preferred.calls, 2);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // A log line reads target|level|message; the message must carry both the failure text and the
    // path so a user learns why the fallback is used and where its key lives.
    EXPECT_TRUE(lines[0].starts_with("korvane_lib::settings|warning|")) << lines[0];
    EXPECT_NE(lines[0].find("no answer within 4 s"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("/home/u/.config/com.korvane.desktop/api-key.key"), std::string::npos)
        << lines[0];
}

// A failed read counts toward the single warning: stored_keys fails, then get_or_create falls
// back, and together they log one line. Reading alone leaves the fallback empty, and only
// get_or_create fills it.
TEST(FallbackKeySource, AFailedReadAlsoFallsBackWithOneWarning) {
    const LogCapture log;
    MemoryKeySource preferred;
    preferred.failure = "locked";
    MemoryKeySource fallback;
    FallbackKeySource keys(preferred, fallback, "the key file");

    const StoredKeys none = keys.stored_keys();
    EXPECT_EQ(none.unavailable, "locked");
    EXPECT_TRUE(none.keys.empty());
    EXPECT_TRUE(fallback.keys.empty()) << "reading must not create a key";
    const auto created = keys.get_or_create();
    ASSERT_TRUE(created.ok()) << created.error();
    // The created key is the random one MemoryKeySource pushed into its empty list.
    EXPECT_EQ(fallback.keys, std::vector<UserKey>{*created});
    EXPECT_EQ(log.lines().size(), 1u);
}

// Each source's failure drops only its own keys. The trace is {1,2} with no reason, then {1} with
// "key file damaged" once the fallback fails, then {} with "locked" once both fail; the preferred
// source's reason wins.
TEST(FallbackKeySource, ReadsTheKeysOfBothSourcesPreferredFirst) {
    MemoryKeySource preferred({key_filled_with(1)});
    MemoryKeySource fallback({key_filled_with(2)});
    FallbackKeySource keys(preferred, fallback, "the key file");
    EXPECT_EQ(keys.stored_keys().keys, (std::vector<UserKey>{key_filled_with(1), key_filled_with(2)}));
    EXPECT_EQ(keys.stored_keys().unavailable, "");

    fallback.failure = "key file damaged";
    EXPECT_EQ(keys.stored_keys().keys, std::vector<UserKey>{key_filled_with(1)});
    EXPECT_EQ(keys.stored_keys().unavailable, "key file damaged");
    preferred.failure = "locked";
    EXPECT_TRUE(keys.stored_keys().keys.empty());
    EXPECT_EQ(keys.stored_keys().unavailable, "locked");
}

// When both sources fail, the error reported is the fallback's, since the fallback was the last
// one tried.
TEST(FallbackKeySource, FailsOnlyWhenBothSourcesFail) {
    MemoryKeySource preferred;
    preferred.failure = "no service";
    MemoryKeySource fallback;
    fallback.failure = "read-only config folder";
    FallbackKeySource keys(preferred, fallback, "the key file");
    const auto key = keys.get_or_create();
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), "read-only config folder");
}

// A keyring locked at start (an auto-login session) makes the value unreadable for now, not foreign;
// once the keyring answers again the same object reveals it.
TEST(FallbackKeySource, AValueSealedWithTheSecretStoresKeyIsUnavailableWhileItIsLocked) {
    // The codec seals with key 1 from get_or_create. While the keyring fails, key 1 is missing
    // from stored_keys and key 2 cannot open the value, so reveal must return an empty key with
    // the keyring's reason rather than treat the value as foreign.
    MemoryKeySource keyring({key_filled_with(1)});
    MemoryKeySource key_file({key_filled_with(2)});
    FallbackKeySource keys(keyring, key_file, "the key file");
    AesGcmKeyCodec codec(keys);
    const std::string stored = codec.protect("sk-live-123").value();

    keyring.failure = "Secret Service: a stored key is locked or damaged";
    const RevealedKey locked = codec.reveal(stored);
    EXPECT_EQ(locked.key, "");
    EXPECT_EQ(locked.unavailable, "Secret Service: a stored key is locked or damaged");

    // MemoryKeySource fails only while failure holds a value, so reset brings the keyring back for
    // the same codec object.
    keyring.failure.reset();
    const RevealedKey back = codec.reveal(stored);
    EXPECT_EQ(back.key, "sk-live-123");
    EXPECT_EQ(back.unavailable, "");
}

// A key protected while the secret store was away stays readable once the store is back with a key
// of its own, and no log line ever holds the API key.
TEST(FallbackKeySource, ValuesProtectedWithTheKeyFileStayReadable) {
    // In the first run the preferred source is away, so the key file is created and its key seals
    // the value. In the second run the preferred source has its own key 9, yet reveal still
    // succeeds because stored_keys lists the key file's key after key 9.
    const LogCapture log;
    const TempDir config;
    KeyFileSource key_file(config.path());

    MemoryKeySource away;
    away.failure = "Could not connect";
    FallbackKeySource first_run(away, key_file, key_file.path().string());
    const std::string stored = AesGcmKeyCodec(first_run).protect("sk-live-123").value();
    // Only the owner may read or write the created key file.
    EXPECT_EQ(std::filesystem::status(key_file.path()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    MemoryKeySource back({key_filled_with(9)});
    FallbackKeySource second_run(back, key_file, key_file.path().string());
    EXPECT_EQ(AesGcmKeyCodec(second_run).reveal(stored).key, "sk-live-123");

    const auto lines = log.lines();
    // The single line is the first run's warning; the second run's preferred source works, so it
    // logs nothing.
    EXPECT_EQ(lines.size(), 1u);
    for (const std::string& line : lines) EXPECT_EQ(line.find("sk-live-123"), std::string::npos);
}

}  // namespace
}  // namespace korvane
