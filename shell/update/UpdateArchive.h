#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold::update {

// How much an update may unpack to, and how much room it leaves on the disk.
struct UnpackLimits {
    std::uint64_t maxBytes = 4ULL << 30;  // the files' sizes together
    std::uint64_t keepFree = 64ULL << 20; // free space left once they are written
};

// Unpacks a gzip-compressed tar archive held in memory into `folder`, which exists and is empty.
// Before anything is written, the whole archive is read and refused when an entry has an absolute
// path, a `..` component, a path through one of the archive's own links, a link that leaves its
// top folder (the bundle) or stands for the folder itself, a hard link to anything but one of the
// archive's earlier files in its own top folder, or a type other than file, folder or link; and
// when its files' sizes exceed the limit or the free space. Every write is checked. `entryWritten`
// is called after each entry. Answers nothing when it worked, else the reason; a refused or failed
// archive may leave part of itself in the folder.
[[nodiscard]] std::optional<std::string> extractUpdateArchive(std::string_view archive,
                                                              const std::filesystem::path& folder,
                                                              const UnpackLimits& limits = {},
                                                              const std::function<void()>& entryWritten = {});

} // namespace wrenfold::update
