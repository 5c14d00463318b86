/*
 * Runs the update banner and the mandatory-update overlay inside the application's QML root, with
 * the shell bridge and the clock faked. A tray event makes the checker ask the bridge for an
 * update, the test answers, and the result passes through the view model to the screen. Clicks go
 * the other way and end as bridge commands, which the test inspects and answers. The screen is
 * settled after an event or an answer and before it is read. Each test runs once in light and once
 * in dark.
 */
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/SessionFakes.h"
#include "ui/bridge/ShellApi.h"
#include "ui/bridge/UpdaterCommands.h"
#include "ui/root/SessionGate.h"
#include "ui/update/UpdateChecker.h"
#include "ui/update/UpdateViewModel.h"

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

using nlohmann::json;

constexpr auto kRoot = "qrc:/wrenfold/ui/root/AppRoot.qml";

// The mandatory flag sits inside rawJson, not beside the version at the top level. The rid of 3 is
// what the install command and the progress events must carry later.
json offer(bool mandatory) {
    const json raw = {{"version", "1.2.0"},
                      {"url", "https://updates.example/a.tar.gz"},
                      {"signature", "c2ln"},
                      {"mandatory", mandatory}};
    return {{"rid", 3},   {"version", "1.2.0"}, {"currentVersion", "1.0.0"},
            {"date", ""}, {"body", ""},         {"rawJson", raw}};
}

// The banner and the overlay in the popover, driven through the checker as the tray and the
// shell's updater would, light and dark.
class UpdateScreensTest : public ::testing::TestWithParam<bool>, protected SessionFakes {
protected:
    void SetUp() override {
        // The gate and the checker are running before the screen loads, and the checker must be
        // listening before a test emits a tray event.
        gate.start();
        checker.start();
        ASSERT_TRUE(screen.load(QString::fromLatin1(kRoot), {{QStringLiteral("gate"), QVariant::fromValue(&gate)},
                                                             {QStringLiteral("updates"), QVariant::fromValue(&vm)}}));
        // Answering with nothing brings the gate to the sign-in screen, which the tests use as the
        // content beneath the banner and the overlay.
        services.pendingRead(std::nullopt);
        screen.settle();
    }
    void manualCheck(BridgeAnswer answer) {
        bridge.emitEvent("tray-action", "check-updates");
        screen.settle();
        // The check must have reached the bridge by now, or there is nothing to answer. A failed
        // ASSERT leaves only this helper, so the calling test runs on.
        ASSERT_TRUE(bridge.answerNext(updater::kCheck, std::move(answer)));
        screen.settle();
    }
    void progress(const char* event, json data) {
        bridge.emitEvent(updater::kProgressEvent, {{"rid", 3}, {"event", event}, {"data", std::move(data)}});
        screen.settle();
    }

    // The order of these members matters: the view model takes the checker, and the screen shows
    // both the gate and the view model. Destruction runs in reverse, so the screen goes before the
    // objects it displays.
    ui::SessionGate gate{services, scheduler, shell, 400};
    UpdateChecker checker{scheduler, bridge};
    ui::UpdateViewModel vm{checker};
    ScreenHarness screen{GetParam()};
};

TEST_P(UpdateScreensTest, ManualCheckFindingNothingSaysSoForFourSeconds) {
    EXPECT_FALSE(screen.visible("updateBanner"));
    bridge.emitEvent("tray-action", "check-updates");
    screen.settle();
    EXPECT_EQ(screen.text("updateBannerText"), QStringLiteral("Checking for updates…"));
    EXPECT_TRUE(screen.visible("updateSpinner"));
    screen.screenshot(QStringLiteral("update-checking"));
    // A successful answer of null means that there is no update, which is different from a failed
    // check.
    ASSERT_TRUE(bridge.answerNext(updater::kCheck, BridgeAnswer::success(nullptr)));
    screen.settle();
    EXPECT_EQ(screen.text("updateBannerText"), QStringLiteral("You're on the latest version."));
    // 3,999 ms and then 1 ms more pin the message's stay to exactly four seconds.
    scheduler.advance(3'999);
    screen.settle();
    EXPECT_TRUE(screen.visible("updateBanner"));
    scheduler.advance(1);
    screen.settle();
    EXPECT_FALSE(screen.visible("updateBanner"));
}

TEST_P(UpdateScreensTest, OptionalUpdateInstallsWithProgressAndAFailureCanBeDismissed) {
    manualCheck(BridgeAnswer::success(offer(false)));
    EXPECT_TRUE(screen.visible("updateBanner"));
    EXPECT_FALSE(screen.visible("updateRequiredOverlay"));
    EXPECT_EQ(screen.text("updateAvailableTitle"), QStringLiteral("Wrenfold Timer 1.2.0"));
    // The line is made of two text items, so the leading space is needed to read "Wrenfold Timer
    // 1.2.0 is available".
    EXPECT_EQ(screen.text("updateAvailableText"), QStringLiteral(" is available"));
    EXPECT_FALSE(screen.find(QStringLiteral("updateAvailableTitle"))->property("truncated").toBool())
        << "the version is whole";
    EXPECT_FALSE(screen.find(QStringLiteral("updateAvailableText"))->property("truncated").toBool())
        << "and so is the line, in a popover's width";
    EXPECT_TRUE(screen.visible("signInTitle")) << "the banner leaves the content usable";
    EXPECT_EQ(screen.text("restartToUpdate"), QStringLiteral("Restart to update"));
    EXPECT_EQ(screen.find(QStringLiteral("updateBannerClose"))->property("tip").toString(), QStringLiteral("Later"));
    screen.screenshot(QStringLiteral("update-available"));

    screen.click(QStringLiteral("restartToUpdate"));
    // The install command names the update by the rid from the offer and sends nothing else.
    ASSERT_EQ(bridge.argsOf(updater::kDownloadAndInstall), (std::vector<json>{{{"rid", 3}}}));
    EXPECT_EQ(screen.text("updateBannerText"), QStringLiteral("Updating to 1.2.0…"));
    // Without a total length no share can be worked out, so the 500 bytes that follow leave the
    // figure at 0%.
    progress("Started", {{"contentLength", nullptr}});
    progress("Progress", {{"chunkLength", 500}});
    EXPECT_EQ(screen.text("updatePercent"), QStringLiteral("0%")) << "no length: 0% until finished";
    progress("Finished", nullptr);
    EXPECT_EQ(screen.text("updatePercent"), QStringLiteral("100%"));
    screen.screenshot(QStringLiteral("update-installing"));

    // The failure comes after the download reached 100%, because a finished download is not yet an
    // installed update. The restart must wait for a successful answer, hence the count of zero
    // below.
    ASSERT_TRUE(
        bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::failure("The signature verification failed")));
    screen.settle();
    EXPECT_EQ(screen.text("updateBannerText"), QStringLiteral("Couldn't update: The signature verification failed"));
    EXPECT_EQ(bridge.countOf(updater::kRestart), 0U);
    // The same close button says "Later" for an offer and "Dismiss" for an error.
    EXPECT_EQ(screen.find(QStringLiteral("updateBannerClose"))->property("tip").toString(), QStringLiteral("Dismiss"));
    screen.screenshot(QStringLiteral("update-error"));
    screen.click(QStringLiteral("updateBannerClose"));
    EXPECT_FALSE(screen.visible("updateBanner"));
}

TEST_P(UpdateScreensTest, MandatoryUpdateTakesTheWholePopoverUntilInstalled) {
    manualCheck(BridgeAnswer::success(offer(true)));
    EXPECT_FALSE(screen.visible("updateBanner"));
    ASSERT_TRUE(screen.visible("updateRequiredOverlay"));
    EXPECT_EQ(screen.text("updateRequiredTitle"), QStringLiteral("Update required"));
    EXPECT_EQ(screen.text("updateRequiredText"),
              QStringLiteral("Wrenfold Timer 1.2.0 is ready. This version is no longer supported. Updating takes a few "
                             "seconds and keeps your timer and unsynced changes."));
    EXPECT_FALSE(screen.enabled("emailField")) << "nothing beneath takes input";
    // Escape still hides the popover; the overlay is there when it shows again.
    screen.key(Qt::Key_Escape);
    // Escape becomes a command to the shell and leaves the update's state alone, so the overlay is
    // still there afterwards.
    EXPECT_EQ(bridge.countOf("close_popover"), 1U);
    EXPECT_TRUE(screen.visible("updateRequiredOverlay")) << "nothing closes it";
    screen.screenshot(QStringLiteral("update-required"));

    screen.click(QStringLiteral("updateNow"));
    // The button goes away during the install, so a second one cannot be started from it.
    EXPECT_FALSE(screen.visible("updateNow"));
    progress("Started", {{"contentLength", 1000}});
    progress("Progress", {{"chunkLength", 250}});
    const QQuickItem* bar = screen.find(QStringLiteral("updateProgressBar"));
    ASSERT_NE(bar, nullptr);
    // 250 of 1,000 bytes make 25. The figure is read from the view model, as the overlay shows it
    // as a bar.
    EXPECT_EQ(vm.percent(), 25);
    EXPECT_EQ(screen.text("updateProgressCaption"), QStringLiteral("Downloading and verifying…"));
    screen.screenshot(QStringLiteral("update-required-installing"));

    ASSERT_TRUE(bridge.answerNext(updater::kDownloadAndInstall,
                                  BridgeAnswer::failure("Failed to move the new app into place")));
    screen.settle();
    EXPECT_TRUE(screen.visible("updateRequiredOverlay"));
    // After the failure the sentence about version 1.2.0 being ready is gone, and the reason
    // stands in a text item of its own.
    EXPECT_EQ(
        screen.text("updateRequiredText"),
        QStringLiteral("This version is no longer supported. Updating takes a few seconds and keeps your timer and "
                       "unsynced changes."));
    EXPECT_EQ(screen.text("updateRequiredError"), QStringLiteral("Failed to move the new app into place"));
    EXPECT_TRUE(screen.visible("updateNow")) << "the button stays for another attempt";
    EXPECT_EQ(screen.text("updateNow"), QStringLiteral(" Update now"));
    screen.screenshot(QStringLiteral("update-required-error"));
}

TEST_P(UpdateScreensTest, AMandatoryFlagGivenAsTextIsAnOptionalUpdate) {
    json found = offer(false);
    // Only a JSON boolean makes an update mandatory. The text "true" must neither block the
    // popover nor spoil the offer, which still appears in the banner.
    found["rawJson"]["mandatory"] = "true";
    manualCheck(BridgeAnswer::success(found));
    EXPECT_TRUE(screen.visible("updateBanner"));
    EXPECT_FALSE(screen.visible("updateRequiredOverlay"));
}

// The parameter goes to the screen harness as the colour scheme, and the names make a failing run
// readable as Light or Dark.
INSTANTIATE_TEST_SUITE_P(Schemes, UpdateScreensTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Dark" : "Light"; });

} // namespace
} // namespace wrenfold::uitest
