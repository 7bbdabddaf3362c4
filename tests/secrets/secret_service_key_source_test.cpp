#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "linux/secret_service_key_source.hpp"
#include "support/test_support.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentOverride() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// These tests run no Secret Service. The one below must run before the one that leaves a D-Bus
// connection hanging, since GLib shares one session connection per process.
TEST(SecretServiceKeySource, FailsCleanlyWithoutASessionBus) {
    const TempDir runtime;
    const EnvironmentOverride no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const EnvironmentOverride no_runtime_bus("XDG_RUNTIME_DIR", runtime.path().string());
    const EnvironmentOverride no_autolaunch("DISPLAY", std::nullopt);

    SecretServiceKeySource source(2s);
    const auto started = std::chrono::steady_clock::now();
    const auto created = source.get_or_create();
    const auto read = source.stored_keys();
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(read.keys.empty());
    EXPECT_TRUE(read.unavailable.starts_with("Secret Service: ")) << read.unavailable;
    EXPECT_TRUE(created.error().starts_with("Secret Service: ")) << created.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
}

// A bus that accepts the connection and never says a word stands for a keyring stuck on a prompt.
TEST(SecretServiceKeySource, GivesUpOnASilentBusAfterItsTimeLimit) {
    const TempDir runtime;
    const auto socket_path = runtime.path() / "silent-bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    {
        const EnvironmentOverride silent_bus("DBUS_SESSION_BUS_ADDRESS",
                                             "unix:path=" + socket_path.string());
        SecretServiceKeySource source(300ms);
        const auto started = std::chrono::steady_clock::now();
        const auto read = source.stored_keys();
        EXPECT_TRUE(read.keys.empty());
        EXPECT_EQ(read.unavailable, "Secret Service: no answer within 300 ms");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    }
    // Closing the socket ends the abandoned call, if cancelling has not already.
    ::close(listener);
}

}  // namespace
}  // namespace korvane
