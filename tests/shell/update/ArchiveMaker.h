#pragma once

#include <string>
#include <vector>

namespace wrenfold::update::test {

// One entry of a crafted archive: a file with content, a folder, or a link to `content`.
struct ArchiveItem {
    enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
    std::string path;
    Kind kind = Kind::File;
    std::string content;
    int mode = 0644;
};

// A gzip-compressed tar archive written with libarchive, which keeps names exactly as given
// (absolute paths and `..` included), unlike the tar tool.
[[nodiscard]] std::string makeArchive(const std::vector<ArchiveItem>& items);

} // namespace wrenfold::update::test
