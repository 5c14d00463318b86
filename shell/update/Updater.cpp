#include "shell/update/Updater.h"

#include <charconv>
#include <utility>
#include <variant>

namespace wrenfold::update {

namespace {

std::optional<std::uint64_t> contentLength(const HttpResponseHead& head) {
    const auto text = head.header("content-length");
    std::uint64_t value = 0;
    if (!text || text->empty() || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

Updater::Updater(Http& http, Settings settings, Worker worker, ElevatedRunner elevated)
    : http_(http),
      settings_(std::move(settings)),
      worker_(std::move(worker)),
      elevated_(std::move(elevated)) {}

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
    };
    auto exchange = std::make_shared<Exchange>();
    HttpHandlers handlers;
    handlers.onHead = [exchange](const HttpResponseHead& head) { exchange->status = head.status; };
    handlers.onData = [exchange](std::string_view chunk) {
        // A manifest is small; a runaway answer is cut and then fails as JSON.
        if (exchange->body.size() < 1'000'000) exchange->body.append(chunk);
    };
    handlers.onEnd = [this, exchange] {
        answerCheck(readCheckResponse(exchange->status, exchange->body, settings_.target));
    };
    handlers.onFailure = [this, exchange](const HttpFailure& failure) {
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
    if (settings_.bundle.empty()) {
        done(std::string(kNoBundleMessage));
        return;
    }
    auto key = readMinisignPublicKey(settings_.publicKey);
    if (auto* refused = std::get_if<std::string>(&key)) {
        done(*refused);
        return;
    }
    struct Download {
        int status = 0;
        std::string bytes;
        bool failed = false;
    };
    auto download = std::make_shared<Download>();
    auto finish = std::make_shared<Done>(std::move(done));
    auto report = std::make_shared<std::function<void(const DownloadProgress&)>>(std::move(progress));
    HttpHandlers handlers;
    handlers.onHead = [download, finish, report](const HttpResponseHead& head) {
        download->status = head.status;
        if (head.status < 200 || head.status > 299) {
            download->failed = true;
            (*finish)(downloadStatusMessage(head.status));
            return;
        }
        (*report)({DownloadProgress::Kind::Started, contentLength(head), 0});
    };
    handlers.onData = [download, finish, report](std::string_view chunk) {
        if (download->failed) return;
        if (download->bytes.size() + chunk.size() > kMaxDownloadBytes) {
            download->failed = true;
            download->bytes.clear();
            (*finish)(std::string("The update is too large"));
            return;
        }
        download->bytes.append(chunk);
        (*report)({DownloadProgress::Kind::Progress, std::nullopt, chunk.size()});
    };
    handlers.onEnd = [download, finish, report, this, signature = update.signature,
                      key = std::get<MinisignPublicKey>(key)] {
        if (download->failed) return;
        (*report)({DownloadProgress::Kind::Finished, std::nullopt, 0});
        worker_([download, signature, key, bundle = settings_.bundle,
                 elevated = elevated_] { return installBundle(download->bytes, signature, key, bundle, elevated); },
                *finish);
    };
    handlers.onFailure = [download, finish](const HttpFailure& failure) {
        if (!download->failed) (*finish)(failure.message);
    };
    downloadCall_ =
        http_.send({"GET", update.url, {{"Accept", "application/octet-stream"}}, std::nullopt}, std::move(handlers));
}

} // namespace wrenfold::update
