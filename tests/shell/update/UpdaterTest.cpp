/*
 * Drives an Updater through its two operations, the check for a release and the download with
 * installation, without network, thread or elevated process. Requests land in a fake HTTP client,
 * where a test plays the server piece by piece; the job that follows a complete download waits in
 * a queue until the test runs it. Callbacks store what the updater reports in the fixture, so a
 * test can look at the state between events. Refusals that need no server are expected with the
 * request count still at zero.
 */
#include "shell/update/Updater.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"
#include "tests/support/FakeHttp.h"

#include <gtest/gtest.h>

namespace wrenfold::update {
namespace {

namespace fs = std::filesystem;
using Kind = DownloadProgress::Kind;

// The members are built in the order they are declared, and later ones use earlier ones: the key
// tool and the bundle live in the temporary folder, the settings take the tool's key, and the
// updater takes the client, settings and worker. Tests that need other settings change them and
// build an Updater of their own.
class UpdaterTest : public ::testing::Test {
protected:
    test::TempFolder temp;
    test::MinisignTool tool{temp.path() / "keys"};
    fs::path bundle = temp.path() / "Wrenfold Timer.app";
    fs::path executable = test::makeBundle(bundle, "1.0.0");
    wrenfold::test::FakeHttp http;
    std::vector<std::function<void()>> workerQueue;
    Updater::Settings settings{"https://updates.example/api/updates/{{target}}/{{arch}}/{{current_version}}",
                               tool.publicKeySetting(),
                               {"1.0.0", "linux", "x86_64", "app"},
                               bundle};
    // The worker's jobs wait until the test runs them, as another thread would.
    Updater::Worker worker = [this](const std::function<std::optional<std::string>()>& job, const Updater::Done& done) {
        // The job and the callback are copied, as the references may be gone by the time the queue
        // runs. The job's result, an error or nothing, goes straight to the callback.
        workerQueue.emplace_back([job, done] { done(job()); });
    };
    Updater updater{http, settings, worker, [](const std::vector<std::string>&) { return ElevatedAnswer{126, ""}; }};

    std::optional<CheckAnswer> checked;
    std::vector<DownloadProgress> progress;
    // Empty while no answer has come, holding nullopt after success, holding a text after failure;
    // hence the two levels of optional.
    std::optional<std::optional<std::string>> installed;

    void check() {
        updater.check([this](CheckAnswer answer) { checked = std::move(answer); });
    }
    // Tests that pass a made-up signature end before the worker runs; those that run it need a
    // real one from sign().
    UpdateOffer offer(const std::string& signature) const {
        UpdateOffer update;
        update.version = "1.1.0";
        update.url = "https://updates.example/download/a.tar.gz";
        update.signature = signature;
        return update;
    }
    void install(const UpdateOffer& update) {
        updater.downloadAndInstall(
            update, [this](const DownloadProgress& step) { progress.push_back(step); },
            [this](std::optional<std::string> error) { installed = std::move(error); });
    }
    // The signature covers the file just written and is returned as Base64 of the signature file's
    // text, the form an offer carries.
    std::string sign(const std::string& bytes) const {
        const fs::path file = temp.path() / "a.tar.gz";
        test::writeWholeFile(file, bytes);
        return test::base64(tool.sign(file, "timestamp:1"));
    }
    void runWorker() {
        // The queue is emptied first, so a job that queues another does not disturb this loop; the
        // new one waits for the next call.
        auto jobs = std::move(workerQueue);
        for (auto& job : jobs) job();
    }
};

TEST_F(UpdaterTest, CheckAsksTheEndpointForJson) {
    check();
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.last().method(), "GET");
    EXPECT_EQ(http.last().url(), "https://updates.example/api/updates/linux/x86_64/1.0.0");
    EXPECT_EQ(http.last().header("Accept"), "application/json");
    http.last().replyJson(200, {{"version", "1.1.0"}, {"url", "https://u.example/a"}, {"signature", "c2ln"}});
    ASSERT_TRUE(checked && checked->update);
    EXPECT_EQ(checked->update->version, "1.1.0");
}

TEST_F(UpdaterTest, CheckOutcomes) {
    check();
    http.last().reply(204);
    // A 204 is a good answer that offers nothing: neither an update nor an error.
    EXPECT_TRUE(checked && !checked->update && !checked->error);
    // The check before this one has been answered, so this one starts its own request instead of
    // joining it.
    check();
    http.last().reply(503, "busy");
    EXPECT_EQ(checked->error, kNoValidReleaseMessage);
    check();
    http.last().fail("Connection refused");
    EXPECT_EQ(checked->error, "Connection refused");
}

// A check started while another is under way (a manual one during the automatic one) joins it:
// one request, and every caller gets its answer.
TEST_F(UpdaterTest, OverlappingChecksShareOneAnswer) {
    struct Case {
        const char* name;
        std::function<void(wrenfold::test::FakeHttp::Exchange&)> answer;
        bool update;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"update",
         [](auto& exchange) {
             exchange.replyJson(200, {{"version", "1.1.0"}, {"url", "https://u.example/a"}, {"signature", "c2ln"}});
         },
         true, std::nullopt},
        {"none", [](auto& exchange) { exchange.reply(204); }, false, std::nullopt},
        {"failed", [](auto& exchange) { exchange.fail("Connection refused"); }, false, "Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = http.count();
        std::vector<CheckAnswer> answers;
        updater.check([&](CheckAnswer answer) { answers.push_back(std::move(answer)); });
        updater.check([&](CheckAnswer answer) { answers.push_back(std::move(answer)); });
        ASSERT_EQ(http.count(), before + 1);
        c.answer(http.last());
        ASSERT_EQ(answers.size(), 2u);
        for (const auto& answer : answers) {
            EXPECT_EQ(answer.update.has_value(), c.update);
            EXPECT_EQ(answer.error, c.error);
        }
    }
    // Once answered, the next check asks again.
    check();
    // One request for each of the three cases and one for this check.
    EXPECT_EQ(http.count(), 4u);
    EXPECT_TRUE(http.last().active());
}

TEST_F(UpdaterTest, InsecureEndpointIsRefusedWithoutARequest) {
    settings.endpoint = "http://updates.example/{{current_version}}";
    Updater insecure{http, settings, worker, {}};
    // The refusal must come before check() returns, as the answer is read below with no event in
    // between.
    insecure.check([this](CheckAnswer answer) { checked = std::move(answer); });
    EXPECT_EQ(http.count(), 0u);
    EXPECT_EQ(checked->error, kInsecureEndpointMessage);
}

TEST_F(UpdaterTest, DownloadReportsProgressThenInstalls) {
    const std::string archive = test::bundleArchive("1.1.0");
    install(offer(sign(archive)));
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.last().url(), "https://updates.example/download/a.tar.gz");
    EXPECT_EQ(http.last().header("Accept"), "application/octet-stream");
    http.last().head(200, {{"content-length", std::to_string(archive.size())}});
    const std::size_t half = archive.size() / 2;
    http.last().data(archive.substr(0, half)).data(archive.substr(half));
    http.last().end();
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[0].kind, Kind::Started);
    EXPECT_EQ(progress[0].contentLength, archive.size());
    // chunkLength is the size of the piece alone, not a running total.
    EXPECT_EQ(progress[1].chunkLength, half);
    EXPECT_EQ(progress[2].chunkLength, archive.size() - half);
    // Finished marks the end of the transfer, not of the installation, which still waits in the
    // queue.
    EXPECT_EQ(progress[3].kind, Kind::Finished);
    // Nothing changes on disk until the worker has run.
    EXPECT_FALSE(installed);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
    runWorker();
    ASSERT_TRUE(installed);
    EXPECT_EQ(*installed, std::nullopt);
    EXPECT_EQ(test::readWholeFile(executable), "version 1.1.0");
}

// The archive goes to a file beside the bundle as it arrives, and the limit counts as it does.
TEST_F(UpdaterTest, TheDownloadStreamsToAFileWithinItsLimit) {
    settings.maxDownloadBytes = 1000;
    Updater limited{http, settings, worker, {}};
    limited.downloadAndInstall(
        offer("c2ln"), [this](const DownloadProgress& step) { progress.push_back(step); },
        [this](std::optional<std::string> error) { installed = std::move(error); });
    http.last().head(200);
    // No length was announced, so only counting can catch the excess: 600 bytes fit in 1000, and
    // the next 600 make 1200.
    http.last().data(std::string(600, 'a'));
    std::vector<std::string> saved;
    // The test does not know the name of the download's folder, so it looks into every entry of
    // the temporary folder.
    for (const auto& item : fs::directory_iterator(temp.path())) {
        if (fs::exists(item.path() / "download.tar.gz"))
            saved.push_back(test::readWholeFile(item.path() / "download.tar.gz"));
    }
    EXPECT_EQ(saved, std::vector<std::string>{std::string(600, 'a')});
    http.last().data(std::string(600, 'b'));
    EXPECT_EQ(installed, std::optional<std::string>("The update is too large"));
    EXPECT_FALSE(http.last().active()) << "the transfer went on";
    EXPECT_TRUE(workerQueue.empty());

    // An announced length over the limit ends it at once.
    installed.reset();
    limited.downloadAndInstall(offer("c2ln"), {},
                               [this](std::optional<std::string> error) { installed = std::move(error); });
    // One byte over the limit of 1000 is enough, before any of the body has arrived.
    http.last().head(200, {{"content-length", "1001"}});
    EXPECT_EQ(installed, std::optional<std::string>("The update is too large"));
    EXPECT_FALSE(http.last().active());
}

// The address in an offer is held to https like the endpoint, and is refused with the same
// message.
TEST_F(UpdaterTest, APlainHttpArchiveIsNotDownloaded) {
    UpdateOffer plain = offer("c2ln");
    plain.url = "http://updates.example/download/a.tar.gz";
    install(plain);
    EXPECT_EQ(http.count(), 0u);
    EXPECT_EQ(installed, std::optional<std::string>(kInsecureEndpointMessage));
}

// The manifest's limit holds for the whole body, however it is cut into pieces.
TEST_F(UpdaterTest, AManifestOverItsLimitIsRefused) {
    const std::string padding(Updater::kMaxManifestBytes, ' ');
    const std::string manifest = R"({"version": "1.1.0", "url": "https://u.example/a", "signature": "c2ln"})";
    check();
    http.last().head(200);
    // These two pieces come to one byte less than the limit, so the transfer may go on; the
    // manifest then takes it over. Leading spaces are valid JSON, so size is the only ground for
    // refusal.
    http.last().data(padding.substr(0, Updater::kMaxManifestBytes - 10)).data(padding.substr(0, 9));
    http.last().data(manifest);
    EXPECT_TRUE(checked && checked->error == std::optional<std::string>(kNoValidReleaseMessage));
    EXPECT_FALSE(http.last().active());
    // Within the limit, the same manifest is read.
    checked.reset();
    check();
    http.last().reply(200, padding.substr(0, 1000) + manifest);
    ASSERT_TRUE(checked && checked->update);
}

TEST_F(UpdaterTest, StartedWithoutLengthHasNone) {
    install(offer("c2ln"));
    http.last().head(200);
    // An unknown length is reported as absent, not as zero.
    EXPECT_EQ(progress.at(0).contentLength, std::nullopt);
}

TEST_F(UpdaterTest, DownloadFailures) {
    install(offer("c2ln"));
    http.last().reply(404, "missing");
    EXPECT_EQ(installed, std::optional<std::string>("Download request failed with status: 404"));
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(workerQueue.empty());
    // Cleared so that the second failure is not judged by the first one's answer.
    installed.reset();
    install(offer("c2ln"));
    http.last().fail("Connection reset");
    EXPECT_EQ(installed, std::optional<std::string>("Connection reset"));
}

TEST_F(UpdaterTest, TamperedDownloadIsNotInstalled) {
    const std::string archive = test::bundleArchive("1.1.0");
    const std::string signature = sign(archive);
    install(offer(signature));
    std::string tampered = archive;
    // Flips the lowest bit of the last byte after signing, so the length stays the same and only
    // the content differs.
    tampered.back() = static_cast<char>(tampered.back() ^ 1);
    http.last().reply(200, tampered);
    runWorker();
    EXPECT_EQ(installed, std::optional<std::string>(kSignatureFailedMessage));
    EXPECT_EQ(test::readWholeFile(executable), "version 1.0.0");
}

// The key is looked at before the request goes out, so nothing is fetched that could not be
// verified. The test asks only that some error is given, whatever its wording.
TEST_F(UpdaterTest, WithoutAValidPublicKeyNothingIsDownloaded) {
    settings.publicKey = "";
    Updater keyless{http, settings, worker, {}};
    keyless.downloadAndInstall(offer("c2ln"), {},
                               [this](const std::optional<std::string>& error) { installed = error; });
    EXPECT_EQ(http.count(), 0u);
    EXPECT_TRUE(installed && *installed);
}

TEST_F(UpdaterTest, WithoutABundleNothingIsDownloaded) {
    // An empty bundle is what buildUpdaterSettings gives for a program outside a bundle folder.
    settings.bundle.clear();
    Updater bundleless{http, settings, worker, {}};
    bundleless.downloadAndInstall(offer("c2ln"), {},
                                  [this](const std::optional<std::string>& error) { installed = error; });
    EXPECT_EQ(http.count(), 0u);
    EXPECT_EQ(installed, std::optional<std::string>(kNoBundleMessage));
}

} // namespace
} // namespace wrenfold::update
