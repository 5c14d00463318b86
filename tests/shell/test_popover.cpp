#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/bridge/ShellCommands.h"
#include "shell/popover/PlacementFile.h"
#include "shell/popover/Popover.h"

#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

namespace wrenfold {
namespace {

class PopoverTest : public ::testing::Test {
protected:
    PopoverTest() {
        registerPopoverCommands(registry, state, popover);
        for (const char* name : {"popover-detached", "popover-shown"})
            subscriptions.push_back(events.listen(name, [this, name](const nlohmann::json& payload) {
                seen.push_back(std::string(name) + " " + payload.dump());
            }));
    }

    BridgeAnswer invoke(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        BridgeAnswer got = BridgeAnswer::failure("no answer");
        registry.invoke(command, args, CommandReply([&](BridgeAnswer a) { got = std::move(a); }));
        return got;
    }
    bool waitForEvents(std::size_t count) {
        return test::processEventsUntil([&] { return seen.size() >= count; });
    }

    QTemporaryDir dir;
    AppState state;
    EventHub events;
    PlacementStore placement{dir.filePath("popover.json")};
    Popover popover{state, placement, events};
    CommandRegistry registry;
    std::vector<Subscription> subscriptions;
    std::vector<std::string> seen;
};

TEST_F(PopoverTest, WithoutScreensThePlaceholderSaysWhy) {
    popover.setPlaceholderMessage(QStringLiteral("Wrenfold Timer can't open its local data."));
    popover.show();
    auto* panel = popover.window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("placeholderPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->property("message").toString(), QStringLiteral("Wrenfold Timer can't open its local data."));
}

TEST_F(PopoverTest, ShowPlacesThenAnnouncesDetachedBeforeShown) {
    auto* window = popover.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_FALSE(window->isVisible()) << "created hidden";
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->size(), QSize(360, 520));

    popover.show();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(seen, (std::vector<std::string>{"popover-detached false", "popover-shown null"}));
    const auto screen = window->screen()->geometry();
    EXPECT_EQ(window->position(), QPoint(screen.right() + 1 - 368, screen.top() + 4)) << "8 from the right, 4 down";
}

TEST_F(PopoverTest, ToggleGuardKeepsAJustHiddenPopoverClosed) {
    popover.show();
    popover.toggle();
    EXPECT_FALSE(popover.window()->isVisible());
    popover.toggle();
    EXPECT_FALSE(popover.window()->isVisible()) << "within 300 ms of the hide";
    state.lastHidden.set(std::chrono::steady_clock::now() - std::chrono::milliseconds(301));
    popover.toggle();
    EXPECT_TRUE(popover.window()->isVisible());
    ASSERT_TRUE(invoke("close_popover").ok);
    EXPECT_FALSE(popover.window()->isVisible());
    EXPECT_TRUE(state.lastHidden.get().has_value());
}

TEST_F(PopoverTest, DetachedStateFollowsSavedPlacementAndAttach) {
    EXPECT_EQ(invoke("popover_detached").value, false);
    placement.save({true, 40, 50});
    EXPECT_EQ(invoke("popover_detached").value, true);

    popover.show();
    EXPECT_EQ(popover.window()->position(), QPoint(40, 50)) << "a detached popover returns to its place";
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen.front(), "popover-detached true");

    ASSERT_TRUE(invoke("attach_popover").ok);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(seen.back(), "popover-detached false");
    EXPECT_EQ(invoke("popover_detached").value, false);
    EXPECT_EQ(readPlacementFile(placement.filePath()), (SavedPlacement{false, 40, 50}));
}

TEST_F(PopoverTest, HoldOpenIsStrictAndSetsTheFlag) {
    EXPECT_FALSE(invoke("hold_open", {{"on", "yes"}}).ok);
    EXPECT_FALSE(invoke("hold_open").ok);
    EXPECT_FALSE(state.holdOpen);
    ASSERT_TRUE(invoke("hold_open", {{"on", true}}).ok);
    EXPECT_TRUE(state.holdOpen);
    ASSERT_TRUE(invoke("hold_open", {{"on", false}}).ok);
    EXPECT_FALSE(state.holdOpen);
}

TEST_F(PopoverTest, WithoutTheWindowCommandsStillAnswer) {
    placement.save({true, 1, 2});
    popover.destroyWindow();
    for (const char* command : {"close_popover", "start_drag", "attach_popover"}) {
        auto answer = invoke(command);
        EXPECT_TRUE(answer.ok) << command;
        EXPECT_EQ(answer.value, nullptr) << command;
    }
    popover.show();
    popover.toggle();
    ASSERT_TRUE(invoke("hold_open", {{"on", true}}).ok);
    EXPECT_TRUE(state.holdOpen);
    EXPECT_EQ(invoke("popover_detached").value, true) << "answered from the saved placement";
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty()) << "no window, no show";
}

} // namespace
} // namespace wrenfold
