#pragma once
// The per-user key kept in a private file: <config home>/com.korvane.desktop/api-key.key, 32 raw
// bytes, mode 0600 in a folder of mode 0700. Used where no secret store answers; it sits in the
// config folder, never in the data folder, so copying the data folder does not carry the key along.

#include <filesystem>
#include <mutex>

#include "settings/user_key_source.hpp"

namespace korvane {

class KeyFileSource final : public UserKeySource {
public:
    explicit KeyFileSource(const std::filesystem::path& config_home);

    // Creates the file (and its folders) with a random key when it is missing; a file of any size
    // other than 32 bytes is refused, never replaced, since it may be the only copy of a key.
    Result<UserKey> get_or_create() override;
    // The file's key, none when the file is missing; a file that cannot be read is unavailable.
    StoredKeys stored_keys() override;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    // One thread at a time creates the file, so two callers never come away with different keys.
    std::mutex mutex_;
};

}  // namespace korvane
