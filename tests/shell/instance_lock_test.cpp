/*
 * Tests InstanceLock::take, which fills a lock object held by the caller and reports whether it
 * took the lock or found it held elsewhere. The first test expects missing folders to be created
 * owner-only, a second take on the same file to be refused while the first holder lives, and the
 * lock to be free again once both holders go out of scope. The second test expects an OS error
 * when a folder on the path is a plain file.
 */
#include <gtest/gtest.h>

#include "shell/logic/instance_lock.hpp"
#include "support/test_support.hpp"
#include "util/atomic_file.hpp"

namespace korvane::shell {
namespace {

TEST(InstanceLock, OnlyOneHolderPerFileUntilItGoes) {
    testing::TempDir dir;
    const auto file = dir / "data" / "com.korvane.desktop" / "instance.lock";  // folders made on the way
    {
        InstanceLock first;
        auto taken = InstanceLock::take(file, first);
        ASSERT_TRUE(taken.ok()) << taken.error();
        EXPECT_EQ(*taken, InstanceLock::Outcome::Taken);
        EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);

        InstanceLock second;
        // A refusal is a successful call with the HeldElsewhere outcome, not an error.
        auto refused = InstanceLock::take(file, second);
        ASSERT_TRUE(refused.ok()) << refused.error();
        EXPECT_EQ(*refused, InstanceLock::Outcome::HeldElsewhere);
    }
    InstanceLock after;
    auto taken = InstanceLock::take(file, after);
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(*taken, InstanceLock::Outcome::Taken) << "the lock is free once its holder is gone";
}

TEST(InstanceLock, FolderThatIsAFileIsAnError) {
    testing::TempDir dir;
    // Writes a plain file where the data folder should be, so creating that folder has to fail.
    ASSERT_TRUE(replace_file_atomically(dir / "data", dir / "tmp", "x").ok());
    InstanceLock holder;
    auto taken = InstanceLock::take(dir / "data" / "instance.lock", holder);
    ASSERT_FALSE(taken.ok());
    EXPECT_NE(taken.error().find("os error"), std::string::npos) << taken.error();
}

}  // namespace
}  // namespace korvane::shell
