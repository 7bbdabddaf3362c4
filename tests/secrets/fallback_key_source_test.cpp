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

TEST(FallbackKeySource, UsesThePreferredSourceWhileItWorks) {
    const LogCapture log;
    MemoryKeySource preferred({key_filled_with(1)});
    MemoryKeySource fallback;
    FallbackKeySource keys(preferred, fallback, "the key file");

    EXPECT_EQ(keys.get_or_create().value(), key_filled_with(1));
    EXPECT_EQ(keys.stored_keys().value(), std::vector<UserKey>{key_filled_with(1)});
    EXPECT_TRUE(fallback.keys.empty()) << "no fallback key may be made while the preferred works";
    EXPECT_TRUE(log.lines().empty());
}

TEST(FallbackKeySource, FallsBackWithOneWarningAndStopsAskingThePreferred) {
    const LogCapture log;
    MemoryKeySource preferred;
    preferred.failure = "no answer within 4 s";
    MemoryKeySource fallback({key_filled_with(2)});
    FallbackKeySource keys(preferred, fallback, "/home/u/.config/com.korvane.desktop/api-key.key");

    EXPECT_EQ(keys.get_or_create().value(), key_filled_with(2));
    EXPECT_EQ(keys.get_or_create().value(), key_filled_with(2));
    EXPECT_EQ(keys.stored_keys().value(), std::vector<UserKey>{key_filled_with(2)});
    EXPECT_EQ(preferred.calls, 1);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("korvane_lib::settings|warning|")) << lines[0];
    EXPECT_NE(lines[0].find("no answer within 4 s"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("/home/u/.config/com.korvane.desktop/api-key.key"), std::string::npos)
        << lines[0];
}

TEST(FallbackKeySource, AFailedReadAlsoFallsBackWithOneWarning) {
    const LogCapture log;
    MemoryKeySource preferred;
    preferred.failure = "locked";
    MemoryKeySource fallback;
    FallbackKeySource keys(preferred, fallback, "the key file");

    const auto none = keys.stored_keys();
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(fallback.keys.empty()) << "reading must not create a key";
    const auto created = keys.get_or_create();
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(fallback.keys, std::vector<UserKey>{*created});
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(FallbackKeySource, ReadsTheKeysOfBothSourcesPreferredFirst) {
    MemoryKeySource preferred({key_filled_with(1)});
    MemoryKeySource fallback({key_filled_with(2)});
    FallbackKeySource keys(preferred, fallback, "the key file");
    EXPECT_EQ(keys.stored_keys().value(), (std::vector<UserKey>{key_filled_with(1), key_filled_with(2)}));

    fallback.failure = "key file damaged";
    EXPECT_EQ(keys.stored_keys().value(), std::vector<UserKey>{key_filled_with(1)});
    preferred.keys.clear();
    EXPECT_FALSE(keys.stored_keys().ok());
}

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

// A key protected while the secret store was away stays readable once the store is back with a key
// of its own, and no log line ever holds the API key.
TEST(FallbackKeySource, ValuesProtectedWithTheKeyFileStayReadable) {
    const LogCapture log;
    const TempDir config;
    KeyFileSource key_file(config.path());

    MemoryKeySource away;
    away.failure = "Could not connect";
    FallbackKeySource first_run(away, key_file, key_file.path().string());
    const std::string stored = AesGcmKeyCodec(first_run).protect("sk-live-123").value();
    EXPECT_EQ(std::filesystem::status(key_file.path()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    MemoryKeySource back({key_filled_with(9)});
    FallbackKeySource second_run(back, key_file, key_file.path().string());
    EXPECT_EQ(AesGcmKeyCodec(second_run).reveal(stored), "sk-live-123");

    const auto lines = log.lines();
    EXPECT_EQ(lines.size(), 1u);
    for (const std::string& line : lines) EXPECT_EQ(line.find("sk-live-123"), std::string::npos);
}

}  // namespace
}  // namespace korvane
