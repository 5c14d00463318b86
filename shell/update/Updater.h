#pragma once

#include "ports/Http.h"
#include "shell/update/BundleInstall.h"
#include "shell/update/UpdateManifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::update {

inline constexpr const char* kNoBundleMessage =
    "This copy of Wrenfold Timer does not run from an application bundle, so it cannot update itself";

// One message of the download's progress channel.
struct DownloadProgress {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<std::uint64_t> contentLength; // Started: the body's size when announced
    std::uint64_t chunkLength = 0;              // Progress
};

// The updater's network work over the Http port, and the install handed to a worker. One check
// at a time: a check asked for while one is under way joins it and gets its answer. One download
// at a time: a new one cancels the one under way, whose answer never comes. The download goes to
// a file as it arrives, in a staging folder beside the bundle when its folder can be written,
// else in one of the user's own under the temporary folder.
class Updater {
public:
    static constexpr std::uint64_t kMaxDownloadBytes = 1ULL << 30;
    static constexpr std::size_t kMaxManifestBytes = 1'000'000;

    struct Settings {
        std::string endpoint;  // with {{current_version}}, {{target}}, {{arch}}, {{bundle_type}}
        std::string publicKey; // the minisign public key setting
        UpdateTarget target;
        std::filesystem::path bundle; // the installed bundle to replace; empty: none, nothing is installed
        std::filesystem::path executable = kBundleExecutable; // the program inside the bundle
        std::filesystem::path pkexec = kPkexecPath;           // asks for an administrator's approval
        std::uint64_t maxDownloadBytes = kMaxDownloadBytes;
    };
    using Done = std::function<void(std::optional<std::string> error)>;
    // Runs `job` away from the event thread and hands its answer to `done` on the event thread.
    using Worker = std::function<void(std::function<std::optional<std::string>()> job, Done done)>;

    // Without `elevated`, administrator installs go through pkexec at the settings' path.
    Updater(Http& http, Settings settings, Worker worker, ElevatedRunner elevated = {});

    void check(std::function<void(CheckAnswer)> done);
    void downloadAndInstall(const UpdateOffer& update, std::function<void(const DownloadProgress&)> progress,
                            Done done);

private:
    void answerCheck(const CheckAnswer& answer);

    Http& http_;
    Settings settings_;
    Worker worker_;
    ElevatedRunner elevated_;
    std::unique_ptr<HttpCall> checkCall_;
    std::vector<std::function<void(CheckAnswer)>> checkWaiters_; // non-empty while a check is under way
    std::unique_ptr<HttpCall> downloadCall_;
};

} // namespace wrenfold::update
