// The desktop services inside real headless Wayland compositors (scripts/run-compositor: KWin,
// mutter or sway, with Xwayland and a private session bus; WRENFOLD_COMPOSITOR names which):
// idle time from the compositor's own counter, the display the program picks, the shortcuts,
// the command-line toggles and the popover's place. Input is real input of each compositor:
// KWin's fake-input protocol, mutter's RemoteDesktop, sway's virtual keyboard (wtype).
#include "HeadlessSupport.h"
#include "IdleReturnRecorder.h"

#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/idle/IdleWatcher.h"
#include "shell/platform/DesktopSession.h"
#include "shell/platform/IdleTimeMutter.h"
#include "shell/platform/IdleTimeWayland.h"
#include "shell/platform/SessionBackends.h"
#include "shell/popover/Popover.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ranges>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

using test::PrivateHome;
using test::runTool;
using test::ShellProcess;

const QString kDriver = QStringLiteral(WRENFOLD_SHELL_DRIVER);
const QString kProgram = QStringLiteral(WRENFOLD_TIMER_PROGRAM);
const QString kFakeInput = QStringLiteral(WRENFOLD_KWIN_FAKE_INPUT);

std::string compositor() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread of the test exists
    const char* name = std::getenv("WRENFOLD_COMPOSITOR");
    return name != nullptr ? name : "";
}

double wallClockMs() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Keys as each compositor's input takes them: Linux key codes (KWin, mutter) or wtype's words.
struct Keys {
    std::vector<unsigned> codes; // pressed in order, released in reverse
    QStringList wtype;
};
// wtype sends a modifier alone as a modifier state, which sway does not count as input: a key.
const Keys kShift{{42}, {"-k", "Shift_L"}};
const Keys kControlAltS{{29, 56, 31}, {"-M", "ctrl", "-M", "alt", "-k", "s", "-m", "alt", "-m", "ctrl"}};
const Keys kControlAltSpace{{29, 56, 57}, {"-M", "ctrl", "-M", "alt", "-k", "space", "-m", "alt", "-m", "ctrl"}};

// Real input on the compositor's seat, as the user's keyboard gives it.
class CompositorInput {
public:
    CompositorInput() {
        if (compositor() != "mutter") return;
        // A RemoteDesktop session lives as long as the bus connection that made it: this test's.
        const auto create =
            QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                           "org.gnome.Mutter.RemoteDesktop", "CreateSession");
        const QDBusReply<QDBusObjectPath> path = QDBusConnection::sessionBus().call(create);
        if (!path.isValid()) {
            error_ = path.error().message().toStdString();
            return;
        }
        session_ = path.value().path();
        const auto start = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", session_,
                                                          "org.gnome.Mutter.RemoteDesktop.Session", "Start");
        const auto started = QDBusConnection::sessionBus().call(start);
        if (started.type() == QDBusMessage::ErrorMessage) error_ = started.errorMessage().toStdString();
    }

    // Why input cannot be given; empty when it can.
    [[nodiscard]] const std::string& error() const { return error_; }

    bool press(const Keys& keys) {
        if (compositor() == "sway") return runTool("wtype", keys.wtype).exitCode == 0;
        if (compositor() == "kwin") {
            QStringList codes;
            for (const auto code : keys.codes) codes << QString::number(code);
            return runTool(kFakeInput, codes).exitCode == 0;
        }
        bool ok = true;
        for (const auto code : keys.codes) ok = notify(code, true) && ok;
        for (const auto code : std::ranges::reverse_view(keys.codes)) ok = notify(code, false) && ok;
        return ok;
    }

private:
    bool notify(unsigned code, bool pressed) {
        auto call = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", session_,
                                                   "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode");
        call << code << pressed;
        return QDBusConnection::sessionBus().call(call).type() != QDBusMessage::ErrorMessage;
    }

    QString session_;
    std::string error_;
};

// The program's own environment: no Qt platform of the test's, so that it chooses.
QProcessEnvironment programEnvironment(const PrivateHome& home) {
    auto env = home.environment();
    env.remove("QT_QPA_PLATFORM");
    return env;
}

TEST(WaylandIdle, TheCompositorsOwnCounterSeesAnAbsenceAndTheReturn) {
    CompositorInput input;
    ASSERT_TRUE(input.error().empty()) << input.error();
    const auto session = currentDesktopSession();
    ASSERT_EQ(session.kind, DesktopSession::Kind::Wayland);
    std::string why;
    auto idleTime = openSessionIdleTime(session, why);
    ASSERT_TRUE(idleTime) << why;
    // Each compositor's own source: KWin offers both protocols and the newer one is taken.
    if (compositor() == "mutter") {
        EXPECT_NE(dynamic_cast<IdleTimeMutter*>(idleTime.get()), nullptr);
    } else {
        auto* wayland = dynamic_cast<IdleTimeWayland*>(idleTime.get());
        ASSERT_NE(wayland, nullptr);
        EXPECT_STREQ(wayland->protocol(), compositor() == "kwin" ? "ext_idle_notifier_v1" : "org_kde_kwin_idle");
    }
    auto probe = openSessionIdleTime(session, why);
    ASSERT_TRUE(probe) << why;

    test::IdleReturnRecorder shell;
    const IdleLimits limits{std::chrono::milliseconds(100), std::chrono::milliseconds(50), 3.0, 2.0};
    shell.state.timerRunning.set(true);
    IdleWatcher watcher(std::move(idleTime), shell.state.timerRunning, announceReturn(shell.events, shell.popover),
                        limits);

    const double beforeLastInput = wallClockMs();
    ASSERT_TRUE(input.press(kShift));
    const double afterLastInput = wallClockMs();
    ASSERT_TRUE(test::pollUntil([&] { return probe->secondsSinceLastInput().value_or(0) >= limits.absenceSeconds + 2; },
                                30'000));
    EXPECT_TRUE(shell.seen.empty()) << "nothing while away";
    ASSERT_TRUE(test::pollUntil(
        [&] {
            (void)input.press(kShift);
            return !shell.seen.empty();
        },
        30'000));
    ASSERT_TRUE(test::pollUntil([&] { return shell.seen.size() >= 2; }));
    EXPECT_EQ(shell.seen, (std::vector<std::string>{"idle-returned", "popover-shown"}));
    EXPECT_TRUE(shell.popover.window()->isVisible());
    EXPECT_GE(shell.awaySeconds, limits.absenceSeconds);
    // The last input before the absence, not the time it was noticed; the Wayland protocols
    // tell it to within their one-second timeout.
    EXPECT_GE(shell.awaySinceMs, beforeLastInput - 1100);
    EXPECT_LE(shell.awaySinceMs, afterLastInput + 2000);
}

// What the shortcuts' one line says on each desktop: nothing where KWin's service takes them.
std::string expectedShortcutLines() {
    if (compositor() == "mutter")
        return "could not register a global shortcut: Control-Alt-S cannot be taken by a program on this GNOME "
               "Wayland session; bind `wrenfold-timer --toggle-timer` in Settings → Keyboard → Keyboard Shortcuts → "
               "Custom Shortcuts\n"
               "could not register a global shortcut: Control-Alt-Space cannot be taken by a program on this GNOME "
               "Wayland session; bind `wrenfold-timer --toggle-popover` in Settings → Keyboard → Keyboard Shortcuts "
               "→ Custom Shortcuts\n";
    if (compositor() == "sway")
        return "could not register a global shortcut: Control-Alt-S cannot be taken by a program on this sway Wayland "
               "session; add `bindsym Ctrl+Alt+s exec wrenfold-timer --toggle-timer` to sway's config\n"
               "could not register a global shortcut: Control-Alt-Space cannot be taken by a program on this sway "
               "Wayland session; add `bindsym Ctrl+Alt+space exec wrenfold-timer --toggle-popover` to sway's config\n";
    return "";
}

TEST(WaylandProgram, RunsThroughXwaylandWithTheSessionsBackends) {
    PrivateHome home;
    ShellProcess shell(kDriver, programEnvironment(home));
    ASSERT_TRUE(shell.waitForTrayItem()) << shell.errorOutput();
    shell.send({{"platform", true}});
    const auto platform = shell.waitForLine([](const nlohmann::json& line) { return line.contains("platform"); });
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->at("platform"), "xcb");
    // No word about idle time: the compositor's own counter answers. The shortcuts' lines, if
    // any, name the desktop and what to bind; they come once set-up has registered them, after
    // the platform's answer.
    const auto expected = expectedShortcutLines();
    EXPECT_TRUE(test::pollUntil([&] { return shell.errorOutput().size() >= expected.size(); }, 10000));
    EXPECT_EQ(shell.errorOutput(), expected);
    EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
}

TEST(WaylandProgram, RunsNativelyWhenTheUserChoseWayland) {
    PrivateHome home;
    auto env = programEnvironment(home);
    env.insert("QT_QPA_PLATFORM", "wayland");
    ShellProcess shell(kDriver, env);
    ASSERT_TRUE(shell.waitForTrayItem()) << shell.errorOutput();
    shell.send({{"platform", true}});
    const auto platform = shell.waitForLine([](const nlohmann::json& line) { return line.contains("platform"); });
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->at("platform"), "wayland");
    // The popover opens and closes: no placement of its own, but no crash either.
    ASSERT_EQ(runTool(kProgram, {"--toggle-popover"}, 15000, env).exitCode, 0);
    ASSERT_TRUE(shell.waitForEvent("popover-shown"));
    shell.send({{"command", "close_popover"}});
    ASSERT_TRUE(
        shell.waitForLine([](const nlohmann::json& line) { return line.value("answer", "") == "close_popover"; }));
    // A toggle within 300 ms of the hide does nothing: the next one opens it.
    ASSERT_TRUE(test::pollUntil([&] {
        return runTool(kProgram, {"--toggle-popover"}, 15000, env).exitCode == 0 &&
               shell.waitForEvent("popover-shown", 500).has_value();
    })) << "and opens again";
    EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
}

nlohmann::json setTimer(double startedAgoMs) {
    return {{"command", "set_timer"},
            {"args",
             {{"timer",
               {{"accumulatedSeconds", 0},
                {"startedAtMs", wallClockMs() - startedAgoMs},
                {"offsetMs", 0},
                {"prefix", ""},
                {"decimal", false}}}}}};
}

TEST(WaylandProgram, TheCommandLineTogglesReachTheRunningInstance) {
    PrivateHome home;
    const auto env = programEnvironment(home);
    ShellProcess shell(kDriver, env);
    ASSERT_TRUE(shell.waitForTrayItem()) << shell.errorOutput();
    shell.send(setTimer(5000));
    ASSERT_EQ(runTool(kProgram, {"--toggle-timer"}, 15000, env).exitCode, 0);
    const auto action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->at("payload"), "toggle");
    ASSERT_EQ(runTool(kProgram, {"--toggle-popover"}, 15000, env).exitCode, 0);
    EXPECT_TRUE(shell.waitForEvent("popover-shown"));
    EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
}

// KWin hosts KDE's shortcut service: the keys reach the program whichever window has the focus.
TEST(WaylandShortcuts, ControlAltSAndSpaceWorkThroughThePlasmaService) {
    CompositorInput input;
    PrivateHome home;
    ShellProcess shell(kDriver, programEnvironment(home));
    ASSERT_TRUE(shell.waitForTrayItem()) << shell.errorOutput();
    ASSERT_TRUE(input.press(kControlAltS));
    const auto action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action) << shell.errorOutput();
    EXPECT_EQ(action->at("payload"), "toggle");
    ASSERT_TRUE(input.press(kControlAltSpace));
    ASSERT_TRUE(shell.waitForEvent("popover-shown"));
    std::size_t toggles = 0;
    for (const auto& line : shell.lines()) toggles += line.value("event", "") == "tray-action" ? 1 : 0;
    EXPECT_EQ(toggles, 1u) << "one per press, none per release";
    EXPECT_TRUE(shell.errorOutput().empty()) << shell.errorOutput();
    EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
}

// Through Xwayland, KWin and mutter put the popover where the program asks and keep it above.
TEST(WaylandPopover, OpensUnderTheTrayClickAndStaysAbove) {
    PrivateHome home;
    ShellProcess shell(kDriver, programEnvironment(home));
    ASSERT_TRUE(shell.waitForTrayItem()) << shell.errorOutput();
    ASSERT_EQ(runTool("gdbus", {"call", "--session", "--dest", shell.trayService(), "--object-path",
                                "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate", "1200", "0"})
                  .exitCode,
              0);
    ASSERT_TRUE(shell.waitForEvent("popover-shown"));
    std::optional<std::vector<int>> geometry;
    ASSERT_TRUE(test::pollUntil([&] { return (geometry = test::visiblePopoverGeometry()).has_value(); }));
    // The window reaches into the shadow's margin around the panel, where windows are translucent.
    // Both compositors keep the whole window on the screen: with no panel above it, the panel
    // sits that margin below the screen's top rather than 4.
    const int margin = ((*geometry)[2] - 360) / 2;
    EXPECT_EQ((std::vector<int>{(*geometry)[0] + margin, (*geometry)[1] + margin, (*geometry)[2] - 2 * margin,
                                (*geometry)[3] - 2 * margin}),
              (std::vector<int>{1020, std::max(4, margin), 360, 520}))
        << "centred under the icon at x 1200 of 1440";
    const auto window = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Wrenfold Timer$"}).out;
    const auto state =
        runTool("xprop", {"-id", QString::fromStdString(window).trimmed().section('\n', 0, 0), "_NET_WM_STATE"}).out;
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
}

} // namespace
} // namespace wrenfold

namespace wrenfold {
namespace {

// GNOME without its AppIndicator extension shows no tray: the first start opens the popover
// once with a note on how to reach it; later starts stay out of the way.
TEST(WaylandNoTray, TheFirstStartOpensThePopoverOnceWithANote) {
    PrivateHome home;
    {
        ShellProcess shell(kDriver, programEnvironment(home));
        ASSERT_TRUE(shell.waitForEvent("popover-shown", 20000)) << shell.errorOutput();
        shell.send({{"popoverNote", true}});
        const auto note = shell.waitForLine([](const nlohmann::json& line) { return line.contains("popoverNote"); });
        ASSERT_TRUE(note);
        EXPECT_EQ(note->at("popoverNote"), "This desktop shows no tray icons. Open Wrenfold Timer from your "
                                           "applications again to show or hide this window.");
        // A launch from the applications toggles it, the note goes with the hide.
        ASSERT_EQ(runTool(kProgram, {}, 15000, programEnvironment(home)).exitCode, 0);
        ASSERT_TRUE(test::pollUntil([&] {
            shell.send({{"popoverNote", true}});
            const auto now = shell.waitForLine([](const nlohmann::json& line) { return line.contains("popoverNote"); });
            return now && now->at("popoverNote").get<std::string>().empty();
        }));
        EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
    }
    ShellProcess again(kDriver, programEnvironment(home));
    EXPECT_FALSE(again.waitForEvent("popover-shown", 8000)) << "once only";
    EXPECT_EQ(again.quit(), 0);
}

} // namespace
} // namespace wrenfold

namespace wrenfold {
namespace {

// Another program holds Control-Alt-Space in KDE's shortcut service (a fresh compositor: the
// service remembers every program's keys, ours too, once registered).
TEST(WaylandShortcutsTaken, ACombinationHeldElsewhereIsReportedAndTheOtherWorks) {
    const QString other = "['other.program', 'toggle', 'Other Program', 'Toggle']";
    const QString controlAltSpace = "[201326624]"; // Qt's Control | Alt | Space
    const QStringList call{"call",          "--session",     "--dest",  "org.kde.kglobalaccel",
                           "--object-path", "/kglobalaccel", "--method"};
    ASSERT_EQ(runTool("gdbus", call + QStringList{"org.kde.KGlobalAccel.doRegister", other}).exitCode, 0);
    const auto held =
        runTool("gdbus", call + QStringList{"org.kde.KGlobalAccel.setShortcut", other, controlAltSpace, "2"});
    ASSERT_EQ(held.out, "([201326624],)\n") << "the other program has it";

    CompositorInput input;
    PrivateHome home;
    ShellProcess shell(kDriver, programEnvironment(home));
    ASSERT_TRUE(shell.waitForTrayItem()) << shell.errorOutput();
    const std::string expected =
        "could not register a global shortcut: Control-Alt-Space is already taken by another program\n";
    ASSERT_TRUE(test::pollUntil([&] { return shell.errorOutput().find(expected) != std::string::npos; }))
        << shell.errorOutput();
    EXPECT_EQ(shell.errorOutput(), expected) << "the one line, once";
    ASSERT_TRUE(input.press(kControlAltS));
    const auto action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->at("payload"), "toggle");
    EXPECT_EQ(shell.quit(), 0) << shell.errorOutput();
}

} // namespace
} // namespace wrenfold
