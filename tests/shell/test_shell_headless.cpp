// The whole shell on a virtual display with openbox and a tray watcher, driven by real clients:
// gdbus for the tray item, xdotool for the pointer and windows.
#include "HeadlessSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace wrenfold::test {
namespace {

// Another build's programs may be named in the environment, to run these tests against them.
QString programPath(const char* variable, const char* built) {
    return qEnvironmentVariableIsEmpty(variable) ? QString::fromUtf8(built) : qEnvironmentVariable(variable);
}
const QString kDriver = programPath("WRENFOLD_SHELL_DRIVER", WRENFOLD_SHELL_DRIVER);
const QString kProgram = programPath("WRENFOLD_TIMER_PROGRAM", WRENFOLD_TIMER_PROGRAM);
const QString kScreenGrab = QStringLiteral(WRENFOLD_SCREENGRAB);

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

nlohmann::json setTimer(double startedAgoMs) {
    return {{"command", "set_timer"},
            {"args",
             {{"timer",
               {{"accumulatedSeconds", 0},
                {"startedAtMs", nowMs() - startedAgoMs},
                {"offsetMs", 0},
                {"prefix", ""},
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

// A left click on the tray item as the host reports it: the icon's centre at x 1200.
int activateTrayItem(ShellProcess& shell) {
    return runTool("gdbus", {"call", "--session", "--dest", shell.trayService(), "--object-path", "/StatusNotifierItem",
                             "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
        .exitCode;
}

int requestContextMenu(ShellProcess& shell) {
    return runTool("gdbus", {"call", "--session", "--dest", shell.trayService(), "--object-path", "/StatusNotifierItem",
                             "--method", "org.kde.StatusNotifierItem.ContextMenu", "600", "400"})
        .exitCode;
}

// Where the open tray menu shows an item; nothing while the menu is closed.
std::optional<std::pair<int, int>> menuItemCentre(ShellProcess& shell, const std::string& id) {
    shell.send({{"menuItem", id}});
    auto line = shell.waitForLine([&](const nlohmann::json& l) { return l.value("menuItem", "") == id; });
    if (!line || !line->value("visible", false)) return std::nullopt;
    return std::make_pair(line->value("x", 0), line->value("y", 0));
}

// Chooses an item of the tray menu with the pointer, once the menu is open.
bool clickMenuItem(ShellProcess& shell, const std::string& id) {
    std::optional<std::pair<int, int>> centre;
    if (!pollUntil([&] { return (centre = menuItemCentre(shell, id)).has_value(); })) return false;
    runTool("xdotool", {"mousemove", QString::number(centre->first), QString::number(centre->second), "click", "1"});
    return true;
}

// Whether another client holds the pointer (the window manager while it moves a window):
// grabbing it ourselves then answers AlreadyGrabbed.
bool pointerGrabbedElsewhere() {
    static const char* kProbe =
        "import ctypes, sys\n"
        "x = ctypes.CDLL('libX11.so.6')\n"
        "x.XOpenDisplay.restype = ctypes.c_void_p\n"
        "x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]\n"
        "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
        "x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,\n"
        "                           ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]\n"
        "x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]\n"
        "d = x.XOpenDisplay(None)\n"
        "status = x.XGrabPointer(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)\n"
        "x.XUngrabPointer(d, 0)\n"
        "sys.exit(0 if status == 1 else 1)\n";
    return runTool("python3", {"-c", QString::fromLatin1(kProbe)}).exitCode == 0;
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
    EXPECT_TRUE(propertyHas(service, "IconPixmap", "22, 22")) << "and one drawn for a 22 pixel panel";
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
    auto answer = shell->waitForLine(
        [](const nlohmann::json& l) { return l.value("answer", "") == "set_timer" && !l.value("ok", true); });
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->value("error", "").find("startedAtMs"), std::string::npos);
    EXPECT_TRUE(propertyHas(shell->trayService(), "XAyatanaLabel", "'0:01'"));
}

TEST_F(ShellHeadless, TitleTurnsAtTheMinuteBoundary) {
    // Every label the item announces, in order, however late this test gets to look.
    QProcess monitor;
    monitor.start("gdbus",
                  {"monitor", "--session", "--dest", shell->trayService(), "--object-path", "/StatusNotifierItem"});
    ASSERT_TRUE(monitor.waitForStarted());
    // gdbus says it is monitoring before its match rule is in place, so a label it does see is
    // the proof that it listens.
    // Until then it alternates between two labels, so each send announces a change.
    std::string labels;
    int sends = 0;
    ASSERT_TRUE(pollUntil(
        [&] {
            shell->send(setTimer((++sends % 2 == 0 ? 20 : 10) * 60'000));
            monitor.waitForReadyRead(200);
            labels += monitor.readAllStandardOutput().toStdString();
            return labels.find("XAyatanaNewLabel ('0:") != std::string::npos;
        },
        30'000))
        << labels;
    labels.clear();
    // 55 s elapsed: "0:00" at once, then "0:01" when the minute is complete, with no new message.
    shell->send(setTimer(55'000));
    EXPECT_TRUE(pollUntil(
        [&] {
            labels += monitor.readAllStandardOutput().toStdString();
            return labels.find("XAyatanaNewLabel ('0:01'") != std::string::npos;
        },
        30'000))
        << labels;
    const auto first = labels.find("XAyatanaNewLabel ('0:00'");
    EXPECT_NE(first, std::string::npos) << labels;
    EXPECT_LT(first, labels.find("XAyatanaNewLabel ('0:01'")) << labels;
    monitor.kill();
    monitor.waitForFinished();
}

TEST_F(ShellHeadless, ContextMenuStopEmitsTrayAction) {
    shell->send(setTimer(1'000));
    ASSERT_TRUE(propertyHas(shell->trayService(), "XAyatanaLabel", "'0:00'"));
    ASSERT_EQ(requestContextMenu(*shell), 0);
    ASSERT_TRUE(clickMenuItem(*shell, "stop")) << "the menu opened";
    auto action = shell->waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->at("payload"), "stop");
}

TEST_F(ShellHeadless, RightClickWhileThePopoverIsOpenShowsTheMenuAtOnce) {
    shell->send(setTimer(1'000));
    ASSERT_TRUE(propertyHas(shell->trayService(), "XAyatanaLabel", "'0:00'"));
    ASSERT_EQ(activateTrayItem(*shell), 0);
    ASSERT_TRUE(pollUntil(popoverIsActive));
    ASSERT_EQ(requestContextMenu(*shell), 0);
    ASSERT_TRUE(clickMenuItem(*shell, "stop")) << "the first right click opens the menu";
    auto action = shell->waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->at("payload"), "stop");
}

TEST_F(ShellHeadless, ActivateTogglesThePopoverAtItsPlace) {
    auto activate = [&] {
        return runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                 "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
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

    ASSERT_TRUE(pollUntil([&] { // toggles hide; the first click may race the focus arriving
        if (visiblePopoverGeometry()) activate();
        return !visiblePopoverGeometry().has_value();
    }));
}

// The window manager's view of the visible popover's states and desktop, as xprop prints them.
std::string popoverStates() {
    auto found = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Wrenfold Timer$"});
    const auto window = QString::fromStdString(found.out).split('\n', Qt::SkipEmptyParts).value(0);
    return window.isEmpty() ? std::string() : runTool("xprop", {"-id", window, "_NET_WM_STATE", "_NET_WM_DESKTOP"}).out;
}

TEST_F(ShellHeadless, PopoverStaysOutOfTaskBarsAndPagersAndOnAllDesktopsOnEveryShow) {
    const auto toggle = [&] {
        return runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                 "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
            .exitCode;
    };
    for (int show = 1; show <= 2; ++show) {
        // A toggle right after a hide is ignored on purpose (the click that took the focus away).
        ASSERT_TRUE(pollUntil([&] {
            return toggle() == 0 && pollUntil([] { return visiblePopoverGeometry().has_value(); }, 250);
        })) << "show "
            << show;
        std::string states;
        EXPECT_TRUE(pollUntil([&] {
            states = popoverStates();
            return states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
                   states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos &&
                   states.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295") != std::string::npos &&
                   states.find("_NET_WM_STATE_ABOVE") != std::string::npos;
        })) << "show "
            << show << ": " << states;
        ASSERT_TRUE(pollUntil([&] {
            if (visiblePopoverGeometry()) toggle();
            return !visiblePopoverGeometry().has_value();
        }));
    }
}

TEST_F(ShellHeadless, DragDetachesAndTheNextRunOpensThere) {
    shell->send({{"command", "popover_detached"}, {"args", nlohmann::json::object()}});
    auto before =
        shell->waitForLine([](const nlohmann::json& l) { return l.value("answer", "") == "popover_detached"; });
    ASSERT_TRUE(before);
    EXPECT_EQ(before->at("value"), false);

    ASSERT_EQ(runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path",
                                "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
                  .exitCode,
              0);
    ASSERT_TRUE(pollUntil(popoverIsActive)) << "the popover takes the focus once shown";
    // Press on the panel (it starts the drag like the screens' drag strip) and move away until
    // the window manager moves the window along.
    // On a loaded machine openbox now and then takes no move from a press: press again, as a
    // user would, a few times before giving up.
    bool dragged = false;
    for (int attempt = 0; attempt < 4 && !dragged; ++attempt) {
        ASSERT_TRUE(pollUntil(popoverIsActive));
        runTool("xdotool", {"mousemove", "1200", "100", "mousedown", "1"});
        int step = 0;
        dragged = pollUntil(
            [&] {
                runTool("xdotool", {"mousemove", QString::number(900 + (step++ % 2) * 5), "300"});
                auto g = visiblePopoverGeometry();
                return g && (*g)[0] != 1020;
            },
            8000);
        if (!dragged) runTool("xdotool", {"mouseup", "1"});
    }
    EXPECT_TRUE(dragged) << "the window manager moved the popover along";
    runTool("xdotool", {"mousemove", "800", "400", "mouseup", "1"});
    auto detached = shell->waitForLine(
        [](const nlohmann::json& l) { return l.value("event", "") == "popover-detached" && l.at("payload") == true; });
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
    auto after =
        shell->waitForLine([](const nlohmann::json& l) { return l.value("answer", "") == "popover_detached"; });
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
    auto attached = shell->waitForLine(
        [](const nlohmann::json& l) { return l.value("event", "") == "popover-detached" && l.at("payload") == false; });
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
        runTool("gdbus", {"call", "--session", "--dest", shell->trayService(), "--object-path", "/StatusNotifierItem",
                          "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"});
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

TEST_F(ShellHeadless, APressOnTheDragStripWithoutMovingStillHidesOnFocusLoss) {
    ASSERT_EQ(activateTrayItem(*shell), 0);
    ASSERT_TRUE(pollUntil(popoverIsActive));
    // The panel starts a drag on a press, like the screens' drag strip; the window manager takes
    // the pointer (and the focus) until the release, and nothing moves.
    runTool("xdotool", {"mousemove", "1200", "100", "mousedown", "1"});
    ASSERT_TRUE(pollUntil(pointerGrabbedElsewhere)) << "the window manager took the pointer for the drag";
    runTool("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(pollUntil([] { return !pointerGrabbedElsewhere(); })) << "the drag ended";
    shell->send({{"focusElsewhere", true}});
    EXPECT_TRUE(pollUntil([] { return !visiblePopoverGeometry().has_value(); })) << "focus loss hides it again";
}

TEST_F(ShellHeadless, APressOnTheDesktopHidesThePopover) {
    ASSERT_EQ(activateTrayItem(*shell), 0);
    ASSERT_TRUE(pollUntil(popoverIsActive));
    // The root window: no program's window, so no focus changes hands.
    runTool("xdotool", {"mousemove", "100", "800", "click", "1"});
    EXPECT_TRUE(pollUntil([] { return !visiblePopoverGeometry().has_value(); }));

    // A later click on the tray item (its press, in the panel, then the host's activation)
    // opens it again: that press is not the one that hid it.
    EXPECT_TRUE(pollUntil([&] {
        runTool("xdotool", {"mousemove", "1200", "2", "click", "1"});
        return activateTrayItem(*shell) == 0 && pollUntil([] { return visiblePopoverGeometry().has_value(); }, 250);
    }));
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

// The real program, started in a private home; ended when it goes out of scope.
class RunningProgram {
public:
    explicit RunningProgram(const PrivateHome& home) {
        process.setProcessEnvironment(home.environment());
        process.start(kProgram, {});
        process.waitForStarted();
    }
    ~RunningProgram() {
        process.terminate();
        process.waitForFinished(10000);
    }
    [[nodiscard]] QString service() const {
        return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(process.processId());
    }
    // Waits until its tray item answers on the bus.
    [[nodiscard]] bool waitForItem() const {
        return pollUntil([&] { return itemProperty(service(), "Id").has_value(); }, 15000);
    }

    QProcess process;
};

// The real program: a second launch hands over, exits 0 and toggles the first one's popover.
TEST(ShellProgram, SecondLaunchTogglesTheRunningPopover) {
    PrivateHome home;
    RunningProgram first(home);
    ASSERT_TRUE(first.waitForItem());
    EXPECT_FALSE(visiblePopoverGeometry()) << "the popover does not appear at launch";

    auto second = runTool(kProgram, {}, 15000, home.environment());
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_TRUE(pollUntil([&] { return visiblePopoverGeometry().has_value(); })) << "toggled open";
    EXPECT_EQ(first.process.state(), QProcess::Running);

    auto third = runTool(kProgram, {}, 15000, home.environment());
    EXPECT_EQ(third.exitCode, 0) << third.out;
    EXPECT_TRUE(pollUntil([&] { return !visiblePopoverGeometry().has_value(); })) << "toggled closed";
}

// --help and --version need no display: they answer before one is opened, as does a wrong option.
TEST(ShellProgram, AnswersItsCommandLineWithoutADisplay) {
    PrivateHome home;
    auto env = home.environment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb"); // fails at once if a display were opened
    const struct {
        QStringList arguments;
        int exitCode;
        std::string begins;
    } cases[] = {
        {{"--help"}, 0, "Usage: wrenfold-timer [OPTION]\n"},
        {{"-h"}, 0, "Usage: wrenfold-timer [OPTION]\n"},
        {{"--version"}, 0, "Wrenfold Timer "},
        {{"--bogus"}, 2, "wrenfold-timer: unknown option '--bogus'\n\nUsage: "},
    };
    for (const auto& c : cases) {
        const auto result = runTool(kProgram, c.arguments, 15000, env);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << result.out;
        EXPECT_EQ(result.out.substr(0, c.begins.size()), c.begins) << result.out;
    }
}

// The toggles reach the running instance through the hand-over: the timer's as the shortcut's
// tray action, once the UI layer has told the timer's state; the popover's as a second launch.
TEST(ShellProgram, TogglesReachTheRunningInstance) {
    PrivateHome home;
    ShellProcess shell(kDriver, home.environment());
    // Set-up has run once the item answers; the watcher an earlier test restarted is gone.
    ASSERT_TRUE(pollUntil([&] { return itemProperty(shell.trayService(), "Id").has_value(); })) << shell.errorOutput();

    auto early = runTool(kProgram, {"--toggle-timer"}, 15000, home.environment());
    EXPECT_EQ(early.exitCode, 0) << early.out;
    EXPECT_FALSE(shell.waitForEvent("tray-action", 1000)) << "no toggle before the timer's state is known";
    shell.send(setTimer(5000));
    auto action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action) << "the early toggle, once the state is known";
    EXPECT_EQ(action->at("payload"), "toggle");

    auto later = runTool(kProgram, {"--toggle-timer"}, 15000, home.environment());
    EXPECT_EQ(later.exitCode, 0) << later.out;
    action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->at("payload"), "toggle");
    EXPECT_FALSE(visiblePopoverGeometry()) << "the timer's toggle leaves the popover alone";

    EXPECT_EQ(runTool(kProgram, {"--toggle-popover"}, 15000, home.environment()).exitCode, 0);
    EXPECT_TRUE(pollUntil([&] { return visiblePopoverGeometry().has_value(); })) << "toggled open";
    EXPECT_EQ(runTool(kProgram, {"--toggle-popover"}, 15000, home.environment()).exitCode, 0);
    EXPECT_TRUE(pollUntil([&] { return !visiblePopoverGeometry().has_value(); })) << "toggled closed";
    EXPECT_FALSE(shell.waitForEvent("tray-action", 500)) << "the popover's toggle sends no tray action";
    EXPECT_EQ(shell.quit(), 0);
}

// With no instance running, a toggle starts the program and does what it asked.
TEST(ShellProgram, ATogglePopoverStartsTheProgramWhenNoneRuns) {
    PrivateHome home;
    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.start(kProgram, {"--toggle-popover"});
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_TRUE(pollUntil([&] { return visiblePopoverGeometry().has_value(); })) << "started with the popover open";
    EXPECT_EQ(program.state(), QProcess::Running) << "and it is the instance";
    program.terminate();
    program.waitForFinished(10000);
}

// A second login of the same user, or a sandboxed launcher, gives another runtime folder and so
// another instance socket; the data folder's lock still finds the running instance, which the
// launch toggles, and a launch that cannot reach it ends with a line, writing nothing.
TEST(ShellProgram, ALaunchFromAnotherRuntimeFolderNeverRunsBesideTheDataFoldersInstance) {
    PrivateHome home;
    RunningProgram first(home);
    ASSERT_TRUE(first.waitForItem());
    const QDir data(home.environment().value("XDG_DATA_HOME") + "/app.wrenfold.timer");
    ASSERT_TRUE(pollUntil([&] { return data.exists("storage.sqlite3"); }));

    QTemporaryDir otherRuntime;
    QFile::setPermissions(otherRuntime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto elsewhere = home.environment();
    elsewhere.insert("XDG_RUNTIME_DIR", otherRuntime.path());
    auto second = runTool(kProgram, {}, 15000, elsewhere);
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_TRUE(pollUntil([&] { return visiblePopoverGeometry().has_value(); })) << "the first one toggled open";

    // Its socket gone, the first instance cannot be reached from there.
    ASSERT_TRUE(QFile::remove(home.environment().value("XDG_RUNTIME_DIR") + "/app.wrenfold.timer.instance"));
    const auto stamps = [&] {
        std::vector<std::pair<QString, QDateTime>> found;
        for (const auto& info : data.entryInfoList(QDir::Files)) {
            // The first instance notes on its own, a few seconds after its start, that no tray
            // took its icon (an earlier test may have ended the tray watcher).
            if (info.fileName() == "no-tray-noted") continue;
            found.emplace_back(info.fileName(), info.lastModified());
        }
        return found;
    };
    const auto before = stamps();
    auto third = runTool(kProgram, {}, 15000, elsewhere);
    EXPECT_EQ(third.exitCode, 1) << third.out;
    EXPECT_NE(third.out.find("another instance (process " + std::to_string(first.process.processId()) + ") is using"),
              std::string::npos)
        << third.out;
    EXPECT_EQ(stamps(), before) << "the launch wrote nothing in the data folder";
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// The tray item names its idle icon as a symbolic themed icon, which hosts draw in the panel's
// text colour, and keeps the pixmap for hosts that cannot find it.
TEST(ShellProgram, TrayItemNamesASymbolicIconBesideItsPixmap) {
    PrivateHome home;
    RunningProgram program(home);
    ASSERT_TRUE(program.waitForItem());
    const auto service = program.service();
    EXPECT_EQ(itemProperty(service, "IconName"), "(<'app.wrenfold.timer-symbolic'>,)\n");
    const auto path = itemProperty(service, "IconThemePath").value_or("");
    const auto quoted = QString::fromStdString(path).section('\'', 1, 1);
    EXPECT_TRUE(QFile::exists(quoted + "/hicolor/scalable/status/app.wrenfold.timer-symbolic.svg")) << path;
    EXPECT_NE(itemProperty(service, "IconPixmap").value_or("").find("36, 36"), std::string::npos);
}

// Earlier builds kept the screens' storage in a folder named by the product: its files move to
// the folder named by the application id, which then holds everything.
TEST(ShellProgram, KeepsAllItsDataInOneFolder) {
    PrivateHome home;
    const QDir data(home.environment().value("XDG_DATA_HOME"));
    ASSERT_TRUE(data.mkpath("Wrenfold Timer"));
    QFile old(data.filePath("Wrenfold Timer/kept.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();

    RunningProgram program(home);
    ASSERT_TRUE(program.waitForItem());
    EXPECT_TRUE(pollUntil([&] { return data.exists("app.wrenfold.timer/storage.sqlite3"); })) << "the screens' storage";
    QFile moved(data.filePath("app.wrenfold.timer/kept.bin"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "keep me");
    EXPECT_FALSE(data.exists("Wrenfold Timer")) << "the old folder is gone once empty";
}

// A running instance that does not answer for a while (busy, or stopped here): later launches
// wait for it instead of failing, then end once it has answered.
TEST(ShellProgram, LaterLaunchesWaitForABusyInstance) {
    PrivateHome home;
    RunningProgram first(home);
    ASSERT_TRUE(first.waitForItem());

    const auto pid = QString::number(first.process.processId());
    ASSERT_EQ(runTool("kill", {"-STOP", pid}).exitCode, 0);
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < 3; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessEnvironment(home.environment());
        launches.back()->setProcessChannelMode(QProcess::MergedChannels);
        launches.back()->start(kProgram, {});
        ASSERT_TRUE(launches.back()->waitForStarted());
    }
    const auto anyEnded = [&] {
        for (auto& launch : launches)
            if (launch->state() == QProcess::NotRunning) return true;
        return false;
    };
    EXPECT_FALSE(pollUntil(anyEnded, 8000)) << "no launch gives up while the instance is busy";
    ASSERT_EQ(runTool("kill", {"-CONT", pid}).exitCode, 0);

    for (auto& launch : launches) {
        ASSERT_TRUE(launch->waitForFinished(30000));
        EXPECT_EQ(launch->exitCode(), 0) << launch->readAll().toStdString();
    }
    EXPECT_EQ(first.process.state(), QProcess::Running) << "and it is still the instance";
}

// Where the XEmbed tray shows the shell's icon on the screen; nothing until the tray has it.
std::optional<QRect> trayPlace(ShellProcess& shell) {
    shell.send({{"trayGeometry", true}});
    auto line = shell.waitForLine([](const nlohmann::json& l) { return l.contains("trayGeometry"); });
    if (!line) return std::nullopt;
    const auto place = line->at("trayGeometry").get<std::vector<int>>();
    if (place.size() != 4 || place[2] <= 0 || place[3] <= 0) return std::nullopt;
    return QRect(place[0], place[1], place[2], place[3]);
}

// The screen shows a light icon on a dark panel where the tray has the icon. The place is asked
// again for each look: a tray may move its icons as it lays its panel out.
void expectLightIconOnDarkPanel(ShellProcess& shell, const PrivateHome& home) {
    QTemporaryDir shots;
    const auto file = shots.filePath("screen.png");
    double panel = 1;
    double brightest = 0;
    EXPECT_TRUE(pollUntil([&] {
        const auto icon = trayPlace(shell);
        if (!icon) return false;
        // On the virtual display, not offscreen like this test.
        if (runTool(kScreenGrab, {file}, 10000, home.environment()).exitCode != 0) return false;
        const QImage screen(file);
        if (screen.isNull()) return false;
        panel = screen.pixelColor(icon->topLeft()).lightnessF();
        brightest = 0;
        for (int y = icon->top(); y <= icon->bottom(); ++y)
            for (int x = icon->left(); x <= icon->right(); ++x)
                brightest = std::max<double>(brightest, screen.pixelColor(x, y).lightnessF());
        return panel < 0.3 && brightest > 0.8;
    })) << "panel lightness "
        << panel << ", the icon's brightest pixel " << brightest;
}

// A tray of the XEmbed kind (tint2, dark by default) shows our pixels as they are: the idle icon
// must be light there.
TEST(XEmbedTray, IdleIconIsLightOnADarkPanel) {
    PrivateHome home;
    ShellProcess shell(kDriver, home.environment());
    ASSERT_TRUE(pollUntil([&] { return trayPlace(shell).has_value(); })) << "the tray took the icon";
    expectLightIconOnDarkPanel(shell, home);
    EXPECT_EQ(shell.quit(), 0);
}

// tint2 sits at the bottom of the screen: a click on its tray icon opens the popover above the
// icon, centred on it as far as the screen allows, not at the top of the screen.
TEST(XEmbedTray, AClickOnTheIconOpensThePopoverAboveABottomPanel) {
    PrivateHome home;
    ShellProcess shell(kDriver, home.environment());
    std::optional<QRect> icon;
    ASSERT_TRUE(pollUntil([&] { return (icon = trayPlace(shell)).has_value(); })) << "the tray took the icon";
    ASSERT_GT(icon->top(), 450) << "the panel is at the bottom of the screen";
    std::optional<std::vector<int>> geometry;
    ASSERT_TRUE(pollUntil([&] {
        if (!visiblePopoverGeometry()) {
            runTool("xdotool", {"mousemove", QString::number(icon->center().x()), QString::number(icon->center().y()),
                                "click", "1"});
        }
        return (geometry = visiblePopoverGeometry()).has_value();
    })) << "a click on the icon opens the popover";
    const QRect popover((*geometry)[0], (*geometry)[1], (*geometry)[2], (*geometry)[3]);
    EXPECT_LE(popover.bottom(), icon->top()) << "above the icon";
    EXPECT_GE(popover.bottom(), icon->top() - 40) << "just above the panel";
    EXPECT_NEAR(popover.center().x(), std::min(icon->center().x(), 1440 - 8 - 180), 1) << "centred on the icon";
    QDir().mkpath(QStringLiteral(WRENFOLD_SCREENSHOT_DIR));
    runTool(kScreenGrab, {QStringLiteral(WRENFOLD_SCREENSHOT_DIR "/popover-above-bottom-panel.png")}, 10000,
            home.environment());
    EXPECT_EQ(shell.quit(), 0);
}

// Paints the desktop (the root window's background) in one colour, given as RRGGBB.
int paintDesktop(const QString& colour) {
    static const char* kPaint = "import ctypes, sys\n"
                                "x = ctypes.CDLL('libX11.so.6')\n"
                                "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                                "x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]\n"
                                "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
                                "x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]\n"
                                "x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]\n"
                                "x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
                                "d = x.XOpenDisplay(None)\n"
                                "if not d: sys.exit(1)\n"
                                "root = x.XDefaultRootWindow(d)\n"
                                "x.XSetWindowBackground(d, root, int(sys.argv[1], 16))\n"
                                "x.XClearWindow(d, root)\n"
                                "x.XSync(d, 0)\n";
    return runTool("python3", {"-c", QString::fromLatin1(kPaint), colour}).exitCode;
}

// A busy tray takes the icon in seconds after the shell shows it (here: the panel is stopped
// until then). Until then the icon is a window of its own at the desktop's corner, light here:
// the shell must report no place in the tray yet, and must match the panel it ends up on.
TEST(XEmbedTray, IdleIconIsLightOnADarkPanelThatTakesItInLate) {
    const auto panelProcess = qEnvironmentVariable("WRENFOLD_PANEL_PID");
    ASSERT_FALSE(panelProcess.isEmpty()) << "run-headless names the panel's process";
    struct Restore {
        QString panel;
        ~Restore() {
            runTool("kill", {"-CONT", panel});
            paintDesktop("000000");
        }
    } restore{panelProcess};
    ASSERT_EQ(paintDesktop("ffffff"), 0);
    ASSERT_EQ(runTool("kill", {"-STOP", panelProcess}).exitCode, 0);

    PrivateHome home;
    ShellProcess shell(kDriver, home.environment());
    // The driver answers only once the shell has started: the icon is shown and asked to dock.
    EXPECT_FALSE(trayPlace(shell).has_value()) << "no place in the tray before the tray has the icon";
    ASSERT_EQ(runTool("kill", {"-CONT", panelProcess}).exitCode, 0);
    ASSERT_TRUE(pollUntil([&] { return trayPlace(shell).has_value(); })) << "the tray took the icon";
    expectLightIconOnDarkPanel(shell, home);
    EXPECT_EQ(shell.quit(), 0);
}

} // namespace
} // namespace wrenfold::test
