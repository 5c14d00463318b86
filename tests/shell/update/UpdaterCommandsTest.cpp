/*
 * Drives the updater commands through the registry, as the interface would, with a fake network
 * whose replies the test gives by hand. A check yields a handle with a rid, and that rid is what a
 * later install has to name. The archive, its signature and the bundle on disk are real, so a
 * successful install is judged by the executable's content. The tests also cover joined checks,
 * replaced offers and refusals.
 */
#include "shell/update/UpdaterCommands.h"
#include "tests/shell/update/BundleTestSupport.h"
#include "tests/shell/update/TempFolder.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/FakeHttp.h"
#include "ui/bridge/UpdaterCommands.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The commands are declared last because they are built from the members above and hold on to some
// of them. They are therefore destroyed first, while the network, the events and the counter still
// exist.
class UpdaterCommandsTest : public ::testing::Test {
protected:
    update::test::TempFolder temp;
    update::test::MinisignTool tool{temp.path() / "keys"};
    fs::path executable = update::test::makeBundle(temp.path() / "Wrenfold Timer.app", "1.0.0");
    test::FakeHttp http;
    EventHub events;
    CommandRegistry registry;
    // Counts quit requests, so a test can see one without ending the test process.
    int quits = 0;
    // The bundle path is the one that makeBundle filled, so an install replaces the executable
    // that the tests read back.
    UpdaterCommands commands{http,
                             {"https://updates.example/{{target}}/{{arch}}/{{current_version}}",
                              tool.publicKeySetting(),
                              {"1.0.0", "linux", "x86_64", "app"},
                              temp.path() / "Wrenfold Timer.app"},
                             events,
                             [this] { ++quits; }};

    // Only registers the commands. The executable path is not set here, and the restart case in
    // Failures depends on that.
    void SetUp() override { ASSERT_TRUE(commands.registerInto(registry)); }

    // Runs the event loop until the answer arrives, for at most 20 seconds, and returns an empty
    // optional if none came. The callback shares ownership of the answer, so a reply after the
    // timeout still writes to live memory.
    std::optional<BridgeAnswer> invoke(const std::string& name, const json& args) {
        auto answer = std::make_shared<std::optional<BridgeAnswer>>();
        registry.invoke(name, args, CommandReply([answer](BridgeAnswer given) { *answer = std::move(given); }));
        test::processEventsUntil([&] { return answer->has_value(); }, 20'000);
        return *answer;
    }
    // Returns at once with a slot that is filled later, so that the test can play the network's
    // part between the call and the answer.
    std::shared_ptr<std::optional<BridgeAnswer>> invokeLater(const std::string& name, const json& args) {
        auto answer = std::make_shared<std::optional<BridgeAnswer>>();
        registry.invoke(name, args, CommandReply([answer](BridgeAnswer given) { *answer = std::move(given); }));
        return answer;
    }
};

TEST_F(UpdaterCommandsTest, CheckThenInstallWithProgressEvents) {
    const std::string archive = update::test::bundleArchive("1.1.0");
    const fs::path file = temp.path() / "a.tar.gz";
    update::test::writeWholeFile(file, archive);
    // The manifest carries the signature as base64 of the text that the signing tool produced.
    const std::string signature = update::test::base64(tool.sign(file, "timestamp:1"));

    auto checked = invokeLater(updater::kCheck, json::object());
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.last().url(), "https://updates.example/linux/x86_64/1.0.0");
    const json manifest = {{"version", "1.1.0"},
                           {"notes", "New"},
                           {"mandatory", true},
                           {"url", "https://updates.example/a.tar.gz"},
                           {"signature", signature}};
    http.last().replyJson(200, manifest);
    // No event loop runs between the reply and this line, so a check has to answer within the
    // reply itself.
    ASSERT_TRUE(checked->has_value() && (*checked)->ok);
    const json handle = (*checked)->value;
    EXPECT_EQ(handle["version"], "1.1.0");
    EXPECT_EQ(handle["currentVersion"], "1.0.0");
    EXPECT_EQ(handle["body"], "New");
    EXPECT_EQ(handle["rawJson"], manifest);

    std::vector<json> progress;
    Subscription listening =
        events.listen(updater::kProgressEvent, [&](const json& payload) { progress.push_back(payload); });
    auto installed = invokeLater(updater::kDownloadAndInstall, {{"rid", handle["rid"]}});
    // The length in the header is what the Started event reports. The body then comes in one
    // piece, which gives exactly one Progress event and three events in all.
    http.last().head(200, {{"content-length", std::to_string(archive.size())}});
    http.last().data(archive);
    http.last().end();
    // Waits for the answer and the events together, so the test does not depend on which of them
    // arrives last.
    ASSERT_TRUE(test::processEventsUntil([&] { return installed->has_value() && progress.size() == 3; }));
    EXPECT_TRUE((*installed)->ok) << (*installed)->error;
    EXPECT_EQ(progress[0],
              (json{{"rid", handle["rid"]}, {"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
    EXPECT_EQ(progress[1],
              (json{{"rid", handle["rid"]}, {"event", "Progress"}, {"data", {{"chunkLength", archive.size()}}}}));
    EXPECT_EQ(progress[2]["event"], "Finished");
    EXPECT_EQ(update::test::readWholeFile(executable), "version 1.1.0");
}

// A manual check while the automatic one is under way: both callers get the service's answer.
TEST_F(UpdaterCommandsTest, OverlappingChecksBothGetTheAnswer) {
    auto first = invokeLater(updater::kCheck, json::object());
    auto second = invokeLater(updater::kCheck, json::object());
    // One pending request for two calls shows that the second check joined the first, and the
    // single 204 below has to settle both.
    ASSERT_EQ(http.pending().size(), 1u);
    http.last().reply(204);
    for (const auto& answer : {first, second}) {
        ASSERT_TRUE(answer->has_value());
        EXPECT_TRUE((*answer)->ok) << (*answer)->error;
        EXPECT_TRUE((*answer)->value.is_null());
    }
}

// Only the latest offer is kept: an older handle is refused, and the same offer found again
// keeps its handle, so that checks joined into one answer the same handle.
TEST_F(UpdaterCommandsTest, OnlyTheLatestOfferIsKept) {
    // Checks once and returns the rid of the offer, or null JSON when the check gave no answer.
    const auto offer = [this](const std::string& version) {
        auto checked = invokeLater(updater::kCheck, json::object());
        http.last().replyJson(
            200, {{"version", version}, {"url", "https://updates.example/a.tar.gz"}, {"signature", "c2ln"}});
        EXPECT_TRUE(checked->has_value() && (*checked)->ok);
        return checked->has_value() ? (*checked)->value.value("rid", json()) : json();
    };
    const json first = offer("1.1.0");
    EXPECT_EQ(offer("1.1.0"), first);
    const json latest = offer("1.2.0");
    EXPECT_NE(latest, first);
    // A check that finds nothing keeps the offer a mandatory update still needs.
    auto nothing = invokeLater(updater::kCheck, json::object());
    http.last().reply(204);
    ASSERT_TRUE(nothing->has_value());

    const std::size_t requests = http.count();
    auto stale = invokeLater(updater::kDownloadAndInstall, {{"rid", first}});
    ASSERT_TRUE(stale->has_value()) << "the older offer was still kept";
    EXPECT_FALSE((*stale)->ok);
    // The unchanged request count shows that the old handle was refused before any download began.
    EXPECT_EQ(http.count(), requests);
    auto current = invokeLater(updater::kDownloadAndInstall, {{"rid", latest}});
    // The latest rid still starts a download although a check has answered 204 since. The download
    // is left unanswered, as only its start matters here.
    EXPECT_EQ(http.count(), requests + 1);
    EXPECT_EQ(http.last().url(), "https://updates.example/a.tar.gz");
}

TEST_F(UpdaterCommandsTest, Failures) {
    auto checked = invokeLater(updater::kCheck, json::object());
    http.last().reply(500, "down");
    ASSERT_TRUE(checked->has_value());
    EXPECT_FALSE((*checked)->ok);
    EXPECT_EQ((*checked)->error, update::kNoValidReleaseMessage);

    // The only check so far failed, so no offer is kept and no rid can match.
    const auto unknown = invoke(updater::kDownloadAndInstall, {{"rid", 99}});
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->ok);
    // Without its own path the program cannot start again, and does not quit.
    const auto restarted = invoke(updater::kRestart, json::object());
    ASSERT_TRUE(restarted);
    EXPECT_FALSE(restarted->ok);
    EXPECT_EQ(quits, 0);
}

} // namespace
} // namespace wrenfold
