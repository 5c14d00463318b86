#pragma once

#include "tests/shell/update/ArchiveMaker.h"
#include "tests/shell/update/MinisignTool.h"

#include <filesystem>
#include <string>

namespace wrenfold::update::test {

// An installed bundle with the executable three levels down, saying which version it is.
inline std::filesystem::path makeBundle(const std::filesystem::path& bundle, const std::string& version) {
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    writeWholeFile(bundle / "Contents/MacOS/wrenfold-timer", "version " + version);
    return bundle / "Contents/MacOS/wrenfold-timer";
}

// An update archive holding "Wrenfold Timer.app" of that version.
inline std::string bundleArchive(const std::string& version) {
    return makeArchive(
        {{"Wrenfold Timer.app/", ArchiveItem::Kind::Folder, "", 0755},
         {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", ArchiveItem::Kind::File, "version " + version, 0755}});
}

} // namespace wrenfold::update::test
