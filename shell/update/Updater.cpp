/*
 * Fetches the manifest and the archive over Http and reports back through callbacks. check queues
 * its callback and starts a request only for the first waiter; answerCheck hands the one result to
 * all of them. downloadAndInstall tests its settings, streams the archive into a staging folder
 * while counting bytes, then gives installBundle to the worker, which answers through the same
 * `done`. The handlers of a transfer share a heap object whose flag silences them once the
 * transfer has been given up.
 */
#include "shell/update/Updater.h"

#include "shell/update/FileBytes.h"
#include "shell/update/StagingFolder.h"

#include <cerrno>
#include <charconv>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace wrenfold::update {

namespace fs = std::filesystem;

namespace {

std::string saveFailed(int number) { return "The update could not be saved: " + errorText(number); }

// A missing, empty, non-numeric or overflowing header counts as no announced length. from_chars
// stops at the first non-digit, so `12abc` reads as 12. The value serves for an early refusal and
// the progress total; the limit itself is kept by counting the bytes that arrive.
std::optional<std::uint64_t> contentLength(const HttpResponseHead& head) {
    const auto text = head.header("content-length");
    std::uint64_t value = 0;
    if (!text || text->empty() || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// settings_ is declared before elevated_, so its pkexec path is already in place when the default
// runner is made.
Updater::Updater(Http& http, Settings settings, Worker worker, ElevatedRunner elevated)
    : http_(http),
      settings_(std::move(settings)),
      worker_(std::move(worker)),
      elevated_(elevated ? std::move(elevated) : pkexecRunner(settings_.pkexec)) {}

void Updater::check(std::function<void(CheckAnswer)> done) {
    if (!isSecureEndpoint(settings_.endpoint)) {
        done(CheckAnswer::failed(kInsecureEndpointMessage));
        return;
    }
    checkWaiters_.push_back(std::move(done));
    if (checkWaiters_.size() > 1) return; // joins the check under way
    struct Exchange {
        int status = 0;
        std::string body;
        bool tooLarge = false;
    };
    auto exchange = std::make_shared<Exchange>();
    HttpHandlers handlers;
    handlers.onHead = [exchange](const HttpResponseHead& head) { exchange->status = head.status; };
    handlers.onData = [this, exchange](std::string_view chunk) {
        if (exchange->tooLarge) return;
        // A manifest is small: a larger answer, counted over the whole body, is no manifest.
        if (exchange->body.size() + chunk.size() > kMaxManifestBytes) {
            exchange->tooLarge = true;
            exchange->body.clear();
            if (checkCall_) checkCall_->cancel();
            answerCheck(CheckAnswer::failed(kNoValidReleaseMessage));
            return;
        }
        exchange->body.append(chunk);
    };
    handlers.onEnd = [this, exchange] {
        if (exchange->tooLarge) return;
        answerCheck(readCheckResponse(exchange->status, exchange->body, settings_.target));
    };
    handlers.onFailure = [this, exchange](const HttpFailure& failure) {
        if (exchange->tooLarge) return;
        // A status other than 0 means the head had come, so the service was reached and its answer
        // broke off. Before that, the transport's own message is passed on.
        answerCheck(CheckAnswer::failed(exchange->status != 0 ? kNoValidReleaseMessage : failure.message));
    };
    checkCall_ = http_.send(
        {"GET", buildUpdateUrl(settings_.endpoint, settings_.target), {{"Accept", "application/json"}}, std::nullopt},
        std::move(handlers));
}

void Updater::answerCheck(const CheckAnswer& answer) {
    // Taken first: a waiter may start the next check.
    auto waiters = std::exchange(checkWaiters_, {});
    for (auto& waiter : waiters) waiter(answer);
}

void Updater::downloadAndInstall(const UpdateOffer& update, std::function<void(const DownloadProgress&)> progress,
                                 Done done) {
    // This refusal and the next two come before a folder or a request exists, so they leave
    // nothing to undo, and a bad key costs no transfer.
    if (settings_.bundle.empty()) {
        done(std::string(kNoBundleMessage));
        return;
    }
    auto key = readMinisignPublicKey(settings_.publicKey);
    if (auto* refused = std::get_if<std::string>(&key)) {
        done(*refused);
        return;
    }
    if (!isSecureEndpoint(update.url)) {
        done(std::string(kInsecureEndpointMessage));
        return;
    }
    // Beside the bundle when its folder can be written, so that the install is a rename away.
    const fs::path parent = settings_.bundle.parent_path();
    std::error_code error;
    auto folder = StagingFolder::create(folderWritable(parent) ? parent : fs::temp_directory_path(error));
    if (!folder) {
        done(std::string("Could not create a folder for the update"));
        return;
    }
    struct Download {
        explicit Download(StagingFolder staging) : folder(std::move(staging)) {}
        StagingFolder folder;
        int fd = -1;
        std::uint64_t received = 0;
        bool failed = false;
        // Closes the file of a transfer that ended early; after onEnd has taken the descriptor, fd
        // is -1 and nothing is left to close.
        ~Download() {
            if (fd >= 0) ::close(fd);
        }
    };
    auto download = std::make_shared<Download>(std::move(*folder));
    const fs::path file = download->folder.path() / "download.tar.gz";
    // O_EXCL makes the open fail when the name already exists, and O_NOFOLLOW when it is a
    // symbolic link, so the bytes go to a new file, with access for its owner alone.
    download->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (download->fd < 0) {
        done(std::string("Could not create a folder for the update"));
        return;
    }
    // Copying a std::function copies what it captured, so the callbacks sit behind shared pointers
    // and the handlers all use the same one.
    auto finish = std::make_shared<Done>(std::move(done));
    auto report = std::make_shared<std::function<void(const DownloadProgress&)>>(std::move(progress));
    // Stops the transfer and answers once.
    auto stop = [this, download, finish](std::string message) {
        // Set before the cancel, so that a data, end or failure handler called during it or later
        // finds the flag and does not answer again.
        download->failed = true;
        if (downloadCall_) downloadCall_->cancel();
        (*finish)(std::move(message));
    };
    HttpHandlers handlers;
    const std::uint64_t limit = settings_.maxDownloadBytes;
    handlers.onHead = [download, report, stop, limit](const HttpResponseHead& head) {
        if (head.status < 200 || head.status > 299) {
            stop(downloadStatusMessage(head.status));
            return;
        }
        const auto length = contentLength(head);
        if (length && *length > limit) {
            stop(kTooLargeMessage);
            return;
        }
        (*report)({DownloadProgress::Kind::Started, length, 0});
    };
    handlers.onData = [download, report, stop, limit](std::string_view chunk) {
        if (download->failed) return;
        // Tested before the write, whatever length was announced: with a limit of 100 and 90
        // received, a chunk of 11 is refused and one of 10 is written.
        if (download->received + chunk.size() > limit) {
            stop(kTooLargeMessage);
            return;
        }
        if (!writeAll(download->fd, chunk)) {
            stop(saveFailed(errno));
            return;
        }
        download->received += chunk.size();
        (*report)({DownloadProgress::Kind::Progress, std::nullopt, chunk.size()});
    };
    handlers.onEnd = [download, finish, report, stop, file, this, signature = update.signature,
                      key = std::get<MinisignPublicKey>(key)] {
        if (download->failed) return;
        // Taken out of the struct, so that the destructor does not close the same number again,
        // which might by then belong to another file.
        const int fd = std::exchange(download->fd, -1);
        // close can report a write error that the writes before it did not, so the archive goes to
        // the install only when it succeeds.
        if (::close(fd) != 0) {
            stop(saveFailed(errno));
            return;
        }
        (*report)({DownloadProgress::Kind::Finished, std::nullopt, 0});
        const InstallTarget target{settings_.bundle, settings_.executable};
        // The download's folder lives until the install is over.
        worker_([download, file, signature, key, target,
                 elevated = elevated_] { return installBundle(file, signature, key, target, elevated); },
                *finish);
    };
    handlers.onFailure = [download, finish](const HttpFailure& failure) {
        if (!download->failed) (*finish)(failure.message);
    };
    downloadCall_ =
        http_.send({"GET", update.url, {{"Accept", "application/octet-stream"}}, std::nullopt}, std::move(handlers));
}

} // namespace wrenfold::update
