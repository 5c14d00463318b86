#include "ui/app/PopoverContent.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/FakeSignInFlows.h"
#include "tests/ui/FakeWorkspace.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/SessionFakes.h"
#include "ui/bridge/ShellApi.h"
#include "ui/bridge/UpdaterCommands.h"

#include <gtest/gtest.h>

namespace wrenfold::uitest {
namespace {

// The gate runs from launch; the scene is built only when the shell first shows the popover.
TEST(PopoverContentTest, SessionRunsWithoutASceneAndTheSceneIsBuiltOnce) {
    SessionFakes fakes;
    ui::PopoverContent content{fakes.services, fakes.scheduler, fakes.shell, 400};
    QQuickWindow window;
    window.resize(ScreenHarness::kWidth, ScreenHarness::kHeight);

    content.start(ui::UpdateChecks::On);
    fakes.services.pendingRead(ui::SignedInSession{"https://time.example.com", "tok", "u1"});
    EXPECT_EQ(content.gate().state(), QStringLiteral("signedIn"));
    EXPECT_EQ(fakes.services.log.back(), "start https://time.example.com|u1#0") << "the store syncs before any show";
    EXPECT_FALSE(content.hasScene());
    EXPECT_TRUE(window.contentItem()->childItems().isEmpty());

    ASSERT_TRUE(content.ensureScene(window));
    ASSERT_TRUE(content.ensureScene(window));
    EXPECT_EQ(window.contentItem()->childItems().size(), 1) << "one scene, however often it is asked for";
    EXPECT_EQ(window.contentItem()->childItems().first()->width(), ScreenHarness::kWidth);
    auto* background = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("popoverBackground"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->property("radius").toDouble(), 14) << "the popover's corner radius";
}

// A package build leaves updates to the package manager: no check at 20 s, none later, and the
// tray's request (which it does not offer) is not followed either.
TEST(PopoverContentTest, UpdateChecksRunOnlyWhenOn) {
    for (const auto checks : {ui::UpdateChecks::On, ui::UpdateChecks::Off}) {
        SCOPED_TRACE(checks == ui::UpdateChecks::On ? "on" : "off");
        SessionFakes fakes;
        ui::PopoverContent content{fakes.services, fakes.scheduler, fakes.shell, 400};
        content.start(checks);
        const std::size_t expected = checks == ui::UpdateChecks::On ? 1 : 0;
        fakes.scheduler.advance(UpdateChecker::kFirstCheckMs);
        EXPECT_EQ(fakes.bridge.countOf(updater::kCheck), expected) << "the first check";
        fakes.bridge.emitEvent("tray-action", "check-updates");
        EXPECT_EQ(fakes.bridge.countOf(updater::kCheck), 2 * expected) << "asked for";
        fakes.scheduler.advance(UpdateChecker::kCheckEveryMs);
        EXPECT_EQ(fakes.bridge.countOf(updater::kCheck), 3 * expected) << "six hours later";
    }
}

} // namespace
} // namespace wrenfold::uitest
