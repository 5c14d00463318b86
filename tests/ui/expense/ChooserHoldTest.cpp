/*
 * Checks on a fake clock that ChooserHold sends true when a hold begins and false once when it
 * ends. Listening for focus starts 200 ms after begin(), and a focus heard from then on ends the
 * hold 400 ms later. release() and destruction end it at once, and whichever comes first must also
 * drop the listener and the pending timers.
 */
#include "ui/expense/ChooserHold.h"
#include "tests/support/FakePlatformSignals.h"
#include "tests/support/FakeScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace wrenfold {
namespace {

class ChooserHoldTest : public ::testing::Test {
protected:
    test::FakeScheduler scheduler;
    test::FakePlatformSignals platform;
    std::vector<bool> sent;
    // Held by pointer so that a test can destroy it early, and declared last so that it goes
    // before the scheduler, the platform and the vector it uses.
    std::unique_ptr<ChooserHold> hold =
        std::make_unique<ChooserHold>(scheduler, &platform, [this](bool on) { sent.push_back(on); });
};

TEST_F(ChooserHoldTest, AChoiceOrCancelReleasesOnceAndStopsListening) {
    ASSERT_TRUE(hold->begin());
    EXPECT_EQ(sent, (std::vector<bool>{true}));
    EXPECT_FALSE(hold->begin()) << "one hold at a time";
    scheduler.advance(250);
    EXPECT_EQ(platform.focusListeners(), 1u);
    hold->release();
    hold->release();
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
    EXPECT_EQ(platform.focusListeners(), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    platform.fireFocus();
    scheduler.advance(1000);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ChooserHoldTest, FocusReturningReleases400MsLaterButOnlyAfterListeningStarted) {
    ASSERT_TRUE(hold->begin());
    // One millisecond short of the 200 at which the listener is added.
    scheduler.advance(199);
    platform.fireFocus(); // the chooser taking over, before the listener is in place
    EXPECT_EQ(platform.focusListeners(), 0u);
    scheduler.advance(1);
    EXPECT_EQ(platform.focusListeners(), 1u);
    platform.fireFocus();
    scheduler.advance(399);
    EXPECT_EQ(sent, (std::vector<bool>{true}));
    platform.fireFocus(); // a second focus does not postpone the release
    scheduler.advance(1);
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
    EXPECT_EQ(platform.focusListeners(), 0u);
    hold->release(); // the chooser's late answer
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
}

TEST_F(ChooserHoldTest, EachOpeningHasItsOwnHoldAndGoingAwayReleases) {
    ASSERT_TRUE(hold->begin());
    hold->release();
    ASSERT_TRUE(hold->begin());
    scheduler.advance(500);
    // Destroying the editor's hold in mid-flight has to send the closing false too, or the
    // receiver would stay held.
    hold.reset();
    EXPECT_EQ(sent, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(platform.focusListeners(), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ChooserHoldTest, WithoutFocusSignalsOnlyTheChooserReleases) {
    ChooserHold bare(scheduler, nullptr, [this](bool on) { sent.push_back(on); });
    ASSERT_TRUE(bare.begin());
    scheduler.advance(10'000);
    EXPECT_EQ(sent, (std::vector<bool>{true}));
    bare.release();
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace wrenfold
