#pragma once

#include "tests/shell/update/ArchiveMaker.h"
#include "tests/shell/update/MinisignTool.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace wrenfold::update::test {

// An installed bundle with the executable three levels down, saying which version it is.
inline std::filesystem::path makeBundle(const std::filesystem::path& bundle, const std::string& version) {
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    writeWholeFile(bundle / "Contents/MacOS/wrenfold-timer", "version " + version);
    return bundle / "Contents/MacOS/wrenfold-timer";
}

// Waits, with a generous limit, until another process has written a whole line to the file;
// answers what the file holds then. The folder's changes wake the wait, so nothing polls.
inline std::string waitForLine(const std::filesystem::path& file) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Watched before the first look, so that a write between the two is not missed.
    ::inotify_add_watch(watch, file.parent_path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    for (;;) {
        std::error_code missing;
        if (std::filesystem::exists(file, missing)) {
            text = readWholeFile(file);
            if (!text.empty() && text.back() == '\n') break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd changed{watch, POLLIN, 0};
        if (::poll(&changed, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
    ::close(watch);
    return text;
}

// An update archive holding "Wrenfold Timer.app" of that version.
inline std::string bundleArchive(const std::string& version) {
    return makeArchive(
        {{"Wrenfold Timer.app/", ArchiveItem::Kind::Folder, "", 0755},
         {"Wrenfold Timer.app/Contents/MacOS/wrenfold-timer", ArchiveItem::Kind::File, "version " + version, 0755}});
}

} // namespace wrenfold::update::test
