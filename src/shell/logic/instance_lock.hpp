#pragma once
// One running program per data folder, also where no session bus tells a second launch about the
// first: an advisory lock on a file in the data folder, held until the process ends (the kernel
// lets it go however the process ends).

#include <filesystem>
#include <memory>

#include "util/file_descriptor.hpp"
#include "util/result.hpp"

namespace korvane::shell {

class InstanceLock {
public:
    enum class Outcome { Taken, HeldElsewhere };

    // Takes the lock on `file` (made, with its folder, when missing). An error when the file cannot
    // be opened or locked for another reason than another holder.
    static Result<Outcome> take(const std::filesystem::path& file, InstanceLock& holder);

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    std::unique_ptr<FileDescriptor> fd_;
};

}  // namespace korvane::shell
