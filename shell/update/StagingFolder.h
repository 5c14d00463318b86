#pragma once

#include <filesystem>
#include <optional>

namespace wrenfold::update {

// A folder of this process's own for one update, ".wrenfold-update-XXXXXX" inside another, open
// only to its owner and locked while it lives, removed with everything in it when it goes.
// Folders of earlier runs that died on the way (their lock is gone) are removed when a new one is
// made in the same place, so that a killed install leaves no lasting scratch.
class StagingFolder {
public:
    [[nodiscard]] static std::optional<StagingFolder> create(const std::filesystem::path& under);

    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    StagingFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}

    std::filesystem::path path_;
    int lock_ = -1;
};

inline constexpr const char* kStagingPrefix = ".wrenfold-update-";

// Removes the staging folders under `folder` that belong to this user and that no live process holds.
void removeAbandonedStaging(const std::filesystem::path& folder);

} // namespace wrenfold::update
