#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfold::update {

// Unpacks a gzip-compressed tar archive held in memory into `folder`, which exists and is empty.
// Before anything is written, the whole archive is read and refused when an entry has an absolute
// path, a `..` component, a path through one of the archive's own links, a link that leads outside
// the folder or stands for the folder itself, or a type other than file, folder or link. Answers
// nothing when it worked, else the reason; a refused or failed archive may leave part of itself in
// the folder.
[[nodiscard]] std::optional<std::string> extractUpdateArchive(std::string_view archive,
                                                              const std::filesystem::path& folder);

} // namespace wrenfold::update
