/*
 * Drives a DayViewModel over a WorkspaceDayStore and the fixture's started store, then checks
 * three ends: the view's texts, the store snapshot and the calls that reach the shell bridge. Time
 * moves only when the test advances the fixture's scheduler. The one test follows a timer from the
 * form, through the store, to a stop sent from the tray.
 */
#include "ui/day/WorkspaceDayStore.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/sync/store/StoreFixture.h"
#include "ui/day/DayViewModel.h"

#include <gtest/gtest.h>

namespace wrenfold::ui {
namespace {

using nlohmann::json;

// The day view over the real store on fake ports.
class WorkspaceDayStoreTest : public test::StoreFixture {
protected:
    void SetUp() override {
        auto bootstrap = test::bootstrapJson();
        bootstrap["tasks"] = json::array({{{"id", "t1"}, {"name", "Design"}, {"archived", false}}});
        bootstrap["projects"] = json::array({{{"id", "p1"},
                                              {"name", "Website"},
                                              {"clientName", "Acme"},
                                              {"color", "#6366f1"},
                                              {"archived", false},
                                              {"tasks", json::array({{{"taskId", "t1"}, {"billable", true}}})}}});
        // The started store has to exist first, since the day store is built on it and the view on
        // the day store.
        makeStarted(bootstrap);
        day = std::make_unique<WorkspaceDayStore>(*store, rt.scheduler, &rt.platform);
        view = std::make_unique<DayViewModel>(*day, shell);
    }

    test::FakeShellBridge bridge;
    ShellApi shell{bridge};
    std::unique_ptr<WorkspaceDayStore> day;
    // Declared after `day`, so it is destroyed before the store it was built on.
    std::unique_ptr<DayViewModel> view;
};

TEST_F(WorkspaceDayStoreTest, LoadsTheWeekAroundTodayAndStartsAndStopsThroughTheStore) {
    // The fake clock starts at 2026-01-01 00:00 UTC.
    EXPECT_EQ(view->today(), "2026-01-01");
    // 2026-01-01 is a Thursday, so its Monday to Sunday week runs across the year's end.
    ASSERT_NE(pendingGet("from=2025-12-29&to=2026-01-04"), nullptr);
    EXPECT_EQ(view->nothingTracked(), "Nothing tracked today yet.");

    auto* form = view->formModel();
    ASSERT_NE(form, nullptr);
    form->setNotes("Kick-off");
    // No duration was typed, so submitting starts a timer instead of adding time.
    form->submit();
    EXPECT_EQ(form->error(), "");
    ASSERT_TRUE(view->timerRunning());
    EXPECT_EQ(view->timerProject(), "Website");
    ASSERT_TRUE(snapshot()->running.has_value());
    EXPECT_EQ(snapshot()->running->notes, "Kick-off");
    const auto timers = bridge.argsOf("set_timer");
    ASSERT_FALSE(timers.empty());
    EXPECT_EQ(timers.back()["timer"]["prefix"], "");
    EXPECT_EQ(timers.back()["timer"]["offsetMs"], 0.0);

    // 61 seconds is just past one full minute, which shows as 0:01.
    rt.scheduler.advance(61'000);
    EXPECT_EQ(view->timerElapsed(), "0:01") << "the minute ticker moves the view's clock";

    bridge.emitEvent("tray-action", "stop");
    EXPECT_FALSE(snapshot()->running.has_value());
    // A null timer is what tells the shell that nothing is running any more.
    EXPECT_TRUE(bridge.argsOf("set_timer").back()["timer"].is_null());
}

} // namespace
} // namespace wrenfold::ui
