#pragma once

#include "tests/shell/update/ArchiveMaker.h"
#include "tests/shell/update/MinisignTool.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace wrenfold::update::test {

// An installed bundle with the executable three levels down, saying which version it is.
inline std::filesystem::path makeBundle(const std::filesystem::path& bundle, const std::string& version) {
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    writeWholeFile(bundle / "Contents/MacOS/wrenfold-timer", "version " + version);
    return bundle / "Contents/MacOS/wrenfold-timer";
}

// Waits, with a generous limit, until another process has written a whole line to the file;
// answers what the file holds then.
inline std::string waitForLine(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code missing;
        if (std::filesystem::exists(file, missing)) {
            text = readWholeFile(file);
            if (!text.empty() && text.back() == '\n') return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
}

// An update archive holding "Wrenfold Timer.app" of that version.
inline std::string bundleArchive(const std::string& version) {
    return makeArchive(
        {{"Wrenfold Timer.app/", ArchiveItem::Kind::Folder, "", 0755},
         {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", ArchiveItem::Kind::File, "version " + version, 0755}});
}

} // namespace wrenfold::update::test
