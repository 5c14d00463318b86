// The whole shell on a virtual display with openbox and a tray watcher, driven by real clients:
// gdbus for the tray item, xdotool for the pointer and windows.
#include "HeadlessSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>

namespace wrenfold::test {
namespace {

const QString kDriver = QStringLiteral(WRENFOLD_SHELL_DRIVER);
const QString kProgram = QStringLiteral(WRENFOLD_TIMER_PROGRAM);

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

nlohmann::json setTimer(double startedAgoMs) {
    return {{"command", "set_timer"},
            {"args",
             {{"timer",
               {{"accumulatedSeconds", 0}, {"startedAtMs", nowMs() - startedAgoMs}, {"offsetMs", 0}, {"prefix", ""},
                {"decimal", false}}}}}};
}

bool propertyHas(const QString& service, const QString& name, const std::string& text, int timeoutMs = 10000) {
    return pollUntil(
        [&] {
            auto value = itemProperty(service, name);
            return value && value->find(text) != std::string::npos;
        },
        timeoutMs);
}

bool popoverIsActive() {
    auto active = runTool("xdotool", {"getactivewindow", "getwindowname"});
    return active.exitCode == 0 && active.out == "Wrenfold Timer\n";
}

class ShellHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        shell = std::make_unique<ShellProcess>(kDriver, home.environment());
        ASSERT_TRUE(shell->waitForTrayItem()) << "the item never registered with the watcher";
    }
    void TearDown() override {
        if (shell) {
            EXPECT_EQ(shell->quit(), 0);
        }
    }

    PrivateHome home;
    std::unique_ptr<ShellProcess> shell;
};

TEST_F(ShellHeadless, TrayShowsTheTimerAndClearsIt) {
    const auto service = shell->trayService();
    EXPECT_TRUE(propertyHas(service, "ToolTip", "No timer running"));
    EXPECT_TRUE(propertyHas(service, "IconPixmap", "36, 36")) << "a 36 x 36 image";
    EXPECT_TRUE(propertyHas(service, "IconPixmap", "0xff, 0x00, 0x00, 0x00")) << "opaque black at idle";

    shell->send(setTimer(61'000));
    ASSERT_TRUE(shell->waitForLine([](const nlohmann::json& l) { return l.value("answer", "") == "set_timer"; }));
    EXPECT_TRUE(propertyHas(service, "XAyatanaLabel", "'0:01'"));
    EXPECT_TRUE(propertyHas(service, "ToolTip", "Timer running · 0:01"));
    EXPECT_TRUE(propertyHas(service, "IconPixmap", "0xff, 0x10, 0xb9, 0x81")) << "opaque emerald while running";

    shell->send({{"command", "set_timer"}, {"args", {{"timer", nullptr}}}});
    EXPECT_TRUE(propertyHas(service, "XAyatanaLabel", "''"));
    EXPECT_TRUE(propertyHas(service, "ToolTip", "No timer running"));
}

TEST_F(ShellHeadless, RefusedTimerKeepsTheTray) {
    shell->send(setTimer(61'000));
    EXPECT_TRUE(propertyHas(shell->trayService(), "XAyatanaLabel", "'0:01'"));
    shell->send({{"command", "set_timer"}, {"args", {{"timer", {{"accumulatedSeconds", 5}}}}}});
    auto answer = shell->waitForLine([](const nlohmann::json& l) {
        return l.value("answer", "") == "set_timer" && !l.value("ok", true);
    });
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->value("error", "").find("startedAtMs"), std::string::npos);
    EXPECT_TRUE(propertyHas(shell->trayService(), "XAyatanaLabel", "'0:01'"));
}

TEST_F(ShellHeadless, TitleTurnsAtTheMinuteBoundary) {
    shell->send(setTimer(59'900));
    const auto service = shell->trayService();
    ASSERT_TRUE(propertyHas(service, "XAyatanaLabel", "'0:00'", 3000)) << "read before the minute passed";
    EXPECT_TRUE(propertyHas(service, "XAyatanaLabel", "'0:01'", 5000)) << "the updater woke at the minute";
}

TEST_F(ShellHeadless, ContextMenuStopEmitsTrayAction) {
    shell->send(setTimer(1'000));
    ASSERT_TRUE(propertyHas(shell->trayService(), "XAyatanaLabel", "'0:00'"));
    auto popUp = runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                   "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.ContextMenu",
                                   "600", "400"});
    ASSERT_EQ(popUp.exitCode, 0) << popUp.out;
    // "Stop timer" is the first item of the menu that opened at (600, 400).
    std::optional<nlohmann::json> action;
    ASSERT_TRUE(pollUntil([&] {
        runTool("xdotool", {"mousemove", "640", "412", "click", "1"});
        action = shell->waitForEvent("tray-action", 300);
        return action.has_value();
    }));
    EXPECT_EQ(action->at("payload"), "stop");
}

TEST_F(ShellHeadless, ActivateTogglesThePopoverAtItsPlace) {
    auto activate = [&] {
        return runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                 "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200",
                                 "0"})
            .exitCode;
    };
    ASSERT_EQ(activate(), 0);
    auto detached = shell->waitForEvent("popover-detached");
    auto shown = shell->waitForEvent("popover-shown");
    ASSERT_TRUE(detached && shown) << "popover-detached comes before popover-shown";
    EXPECT_EQ(detached->at("payload"), false);
    std::optional<std::vector<int>> geometry;
    ASSERT_TRUE(pollUntil([&] { return (geometry = visiblePopoverGeometry()).has_value(); }));
    EXPECT_TRUE(pollUntil(popoverIsActive)) << "shown with the focus";
    // Icon centre at x 1200 on a 1440 wide screen: 240 from the right edge, centred under it.
    EXPECT_EQ(*geometry, (std::vector<int>{1020, 4, 360, 520}));

    ASSERT_TRUE(pollUntil([&] {   // toggles hide; the first click may race the focus arriving
        if (visiblePopoverGeometry()) activate();
        return !visiblePopoverGeometry().has_value();
    }));
}

// The window manager's view of the visible popover's states, as xprop prints them.
std::string popoverStates() {
    auto found = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Wrenfold Timer$"});
    const auto window = QString::fromStdString(found.out).split('\n', Qt::SkipEmptyParts).value(0);
    return window.isEmpty() ? std::string() : runTool("xprop", {"-id", window, "_NET_WM_STATE"}).out;
}

TEST_F(ShellHeadless, PopoverStaysOutOfTaskBarsAndPagersOnEveryShow) {
    const auto toggle = [&] {
        return runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                 "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200",
                                 "0"})
            .exitCode;
    };
    for (int show = 1; show <= 2; ++show) {
        // A toggle right after a hide is ignored on purpose (the click that took the focus away).
        ASSERT_TRUE(pollUntil([&] {
            return toggle() == 0 && pollUntil([] { return visiblePopoverGeometry().has_value(); }, 250);
        })) << "show " << show;
        std::string states;
        EXPECT_TRUE(pollUntil([&] {
            states = popoverStates();
            return states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
                   states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos &&
                   states.find("_NET_WM_STATE_ABOVE") != std::string::npos;
        })) << "show " << show << ": " << states;
        ASSERT_TRUE(pollUntil([&] {
            if (visiblePopoverGeometry()) toggle();
            return !visiblePopoverGeometry().has_value();
        }));
    }
}

TEST_F(ShellHeadless, DragDetachesAndTheNextRunOpensThere) {
    shell->send({{"command", "popover_detached"}, {"args", nlohmann::json::object()}});
    auto before = shell->waitForLine([](const nlohmann::json& l) { return l.value("answer", "") == "popover_detached"; });
    ASSERT_TRUE(before);
    EXPECT_EQ(before->at("value"), false);

    ASSERT_EQ(runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
                  .exitCode,
              0);
    ASSERT_TRUE(pollUntil(popoverIsActive)) << "the popover takes the focus once shown";
    // Press on the panel (it starts the drag like the screens' drag strip) and move away until
    // the window manager moves the window along.
    runTool("xdotool", {"mousemove", "1200", "100", "mousedown", "1"});
    int step = 0;
    EXPECT_TRUE(pollUntil([&] {
        runTool("xdotool", {"mousemove", QString::number(900 + (step++ % 2) * 5), "300"});
        auto g = visiblePopoverGeometry();
        return g && (*g)[0] != 1020;
    }));
    runTool("xdotool", {"mousemove", "800", "400", "mouseup", "1"});
    auto detached = shell->waitForLine([](const nlohmann::json& l) {
        return l.value("event", "") == "popover-detached" && l.at("payload") == true;
    });
    ASSERT_TRUE(detached) << "the first move of a drag detaches";

    QFile file(home.placementFile());
    ASSERT_TRUE(pollUntil([&] { return file.exists(); }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = nlohmann::json::parse(file.readAll().toStdString());
    EXPECT_EQ(saved.at("detached"), true);
    const auto left = saved.at("left").get<double>();
    const auto top = saved.at("top").get<double>();
    EXPECT_NE(left, 1020);
    auto moved = visiblePopoverGeometry();
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)[0], static_cast<int>(left));
    EXPECT_EQ((*moved)[1], static_cast<int>(top));

    shell->send({{"command", "popover_detached"}, {"args", nlohmann::json::object()}});
    auto after = shell->waitForLine([](const nlohmann::json& l) { return l.value("answer", "") == "popover_detached"; });
    ASSERT_TRUE(after);
    EXPECT_EQ(after->at("value"), true);

    EXPECT_EQ(shell->quit(), 0);
    shell = std::make_unique<ShellProcess>(kDriver, home.environment());
    ASSERT_TRUE(shell->waitForTrayItem());
    ASSERT_EQ(runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
                  .exitCode,
              0);
    auto again = shell->waitForEvent("popover-detached");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at("payload"), true);
    std::optional<std::vector<int>> geometry;
    ASSERT_TRUE(pollUntil([&] { return (geometry = visiblePopoverGeometry()).has_value(); }));
    EXPECT_EQ((*geometry)[0], static_cast<int>(left));
    EXPECT_EQ((*geometry)[1], static_cast<int>(top));

    // Pinning it back: anchored under the last click again, and saved as attached.
    shell->send({{"command", "attach_popover"}, {"args", nlohmann::json::object()}});
    auto attached = shell->waitForLine([](const nlohmann::json& l) {
        return l.value("event", "") == "popover-detached" && l.at("payload") == false;
    });
    ASSERT_TRUE(attached);
    EXPECT_TRUE(pollUntil([&] {
        auto g = visiblePopoverGeometry();
        return g && (*g)[0] == 1020 && (*g)[1] == 4;
    }));
    QFile rewritten(home.placementFile());
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(rewritten.readAll().toStdString()).at("detached"), false);
}

TEST_F(ShellHeadless, LosingTheFocusHidesUnlessHeldOpen) {
    auto show = [&] {
        runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                          "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"});
        return pollUntil(popoverIsActive);
    };
    ASSERT_TRUE(show());
    shell->send({{"command", "hold_open"}, {"args", {{"on", true}}}});
    shell->send({{"focusElsewhere", true}});
    ASSERT_TRUE(pollUntil([] { return !popoverIsActive(); }));
    EXPECT_TRUE(visiblePopoverGeometry().has_value()) << "held open while another window has the focus";

    shell->send({{"command", "hold_open"}, {"args", {{"on", false}}}});
    EXPECT_TRUE(pollUntil(popoverIsActive)) << "releasing the hold gives the popover the focus back";
    shell->send({{"focusElsewhere", true}});
    EXPECT_TRUE(pollUntil([] { return !visiblePopoverGeometry().has_value(); })) << "focus loss hides it";
}

// A panel restart: the watcher goes away and comes back, and the item registers again.
TEST_F(ShellHeadless, ItemRegistersAgainWhenTheWatcherReturns) {
    auto owner = runTool("gdbus", {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                   "/org/freedesktop/DBus", "--method",
                                   "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.kde.StatusNotifierWatcher"});
    ASSERT_EQ(owner.exitCode, 0) << owner.out;
    const auto pid = std::atoi(owner.out.c_str() + owner.out.find("uint32 ") + 7);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(runTool("kill", {QString::number(pid)}).exitCode, 0);
    ASSERT_TRUE(pollUntil([] {
        return runTool("gdbus", {"call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                                 "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Peer.Ping"})
                   .exitCode != 0;
    }));

    QProcess watcher;
    watcher.start(QStringLiteral(WRENFOLD_SNI_WATCHER), {});
    ASSERT_TRUE(watcher.waitForStarted());
    EXPECT_TRUE(shell->waitForTrayItem()) << "registered with the new watcher";
    watcher.terminate();
    watcher.waitForFinished(5000);
}

// The real program: a second launch hands over, exits 0 and toggles the first one's popover.
TEST(ShellProgram, SecondLaunchTogglesTheRunningPopover) {
    PrivateHome home;
    QProcess first;
    first.setProcessEnvironment(home.environment());
    first.start(kProgram, {});
    ASSERT_TRUE(first.waitForStarted());
    const auto service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(first.processId());
    ASSERT_TRUE(pollUntil([&] { return itemProperty(service, "Id").has_value(); }, 15000));
    EXPECT_FALSE(visiblePopoverGeometry()) << "the popover does not appear at launch";

    auto second = runTool(kProgram, {}, 15000, home.environment());
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_TRUE(pollUntil([&] { return visiblePopoverGeometry().has_value(); })) << "toggled open";
    EXPECT_EQ(first.state(), QProcess::Running);

    auto third = runTool(kProgram, {}, 15000, home.environment());
    EXPECT_EQ(third.exitCode, 0) << third.out;
    EXPECT_TRUE(pollUntil([&] { return !visiblePopoverGeometry().has_value(); })) << "toggled closed";

    first.terminate();
    first.waitForFinished(10000);
}

} // namespace
} // namespace wrenfold::test
