// Replacing a file: the mode it ends up with, and what a failed write leaves behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/scoped_umask.hpp"
#include "support/test_support.hpp"
#include "util/atomic_file.hpp"

namespace korvane::testing {
namespace {

void make_file(const std::filesystem::path& path, int mode) {
    std::ofstream(path) << "old";
    // The mode is set exactly, so the umask in force does not narrow it.
    std::filesystem::permissions(path, std::filesystem::perms(mode));
}

TEST(AtomicFile, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    struct Case {
        const char* name;
        mode_t umask;
        std::optional<int> existing;       // the target's mode before, if it exists
        std::optional<int> leftover_temp;  // a temporary file of an earlier failed write
        unsigned widest;
        int expected;
    };
    const Case cases[] = {
        {"new, open umask", 022, {}, {}, 0666, 0644},
        {"new, closed umask", 077, {}, {}, 0666, 0600},
        {"new private file", 022, {}, {}, 0600, 0600},
        {"new over a leftover temporary file", 022, {}, 0666, 0600, 0600},
        {"replaced private file stays private", 022, 0600, {}, 0666, 0600},
        {"replaced file keeps group read", 077, 0640, {}, 0666, 0640},
        {"replaced settings file is narrowed", 022, 0644, {}, 0600, 0600},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ScopedUmask mask(c.umask);
        if (c.existing) make_file(dir / "file", *c.existing);
        if (c.leftover_temp) make_file(dir / "file.tmp", *c.leftover_temp);
        const Status written = replace_file_atomically(dir / "file", dir / "file.tmp", "new", c.widest);
        ASSERT_TRUE(written.ok()) << c.name << ": " << written.error();
        EXPECT_EQ(permissions_of(dir / "file"), c.expected) << c.name;
        EXPECT_EQ(*read_whole_file(dir / "file"), "new") << c.name;
        // On success the temporary file never remains.
        EXPECT_FALSE(std::filesystem::exists(dir / "file.tmp")) << c.name;
    }
}

// While it lives, a file may not grow beyond `bytes`: a write past it fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error (os error 27) instead
        // of a signal that would end the process; it is set before the limit is lowered.
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previous_handler_;
};

TEST(AtomicFile, AFailedWriteRemovesTheTemporaryFileAndKeepsTheTarget) {
    struct Case {
        const char* name;
        bool disk_full;           // no write can add a byte
        bool target_is_a_folder;  // the rename fails
        const char* error;
    };
    const Case cases[] = {
        {"disk full", true, false, "File too large (os error 27)"},
        {"target cannot be replaced", false, true, "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.target_is_a_folder) {
            // Something inside the folder keeps it non-empty; renaming a file onto a directory
            // fails with EISDIR (21).
            std::filesystem::create_directories(dir / "window-state.json" / "inside");
        } else {
            make_file(dir / "window-state.json", 0600);
        }
        Status written = success();
        {
            std::optional<FileSizeLimit> full;
            // A limit of 0 bytes means no write can add anything.
            if (c.disk_full) full.emplace(0);
            written = replace_file_atomically(dir / "window-state.json", dir / "window-state.tmp", "{}", 0600);
        }
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error(), c.error) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "window-state.tmp")) << c.name;
        if (!c.target_is_a_folder) {
            // After the failed write the target still holds "old".
            EXPECT_EQ(*read_whole_file(dir / "window-state.json"), "old") << c.name;
        }
    }
}

}  // namespace
}  // namespace korvane::testing
