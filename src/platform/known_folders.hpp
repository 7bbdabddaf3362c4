#pragma once
// The user's folders as the desktop defines them. Each may be unknown.

#include <filesystem>
#include <optional>

namespace korvane {

class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    // The per-user application data folder (not yet joined with the program's identifier).
    virtual std::optional<std::filesystem::path> data_home() const = 0;
    virtual std::optional<std::filesystem::path> config_home() const = 0;
    virtual std::optional<std::filesystem::path> documents() const = 0;
    virtual std::optional<std::filesystem::path> home() const = 0;
};

// Fixed answers, for tests and for callers that already know the folders.
struct FixedFolders final : KnownFolders {
    std::optional<std::filesystem::path> data, config, docs, home_dir;
    std::optional<std::filesystem::path> data_home() const override { return data; }
    std::optional<std::filesystem::path> config_home() const override { return config; }
    std::optional<std::filesystem::path> documents() const override { return docs; }
    std::optional<std::filesystem::path> home() const override { return home_dir; }
};

}  // namespace korvane
