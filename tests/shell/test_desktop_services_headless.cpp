// The desktop services against a real X server (Xvfb, started with -noreset so that its idle
// counter is not reset between clients) and a private session bus: key grabs pressed with
// xdotool, idle time from MIT-SCREEN-SAVER, the autostart entry written by the program.
#include "HeadlessSupport.h"
#include "IdleReturnRecorder.h"

#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/idle/IdleWatcher.h"
#include "shell/login/AutostartEntry.h"
#include "shell/platform/IdleTimeX11.h"
#include "shell/popover/Popover.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

using test::PrivateHome;
using test::runTool;
using test::ShellProcess;

const QString kDriver = QStringLiteral(WRENFOLD_SHELL_DRIVER);

double wallClockMs() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

bool isTrayAction(const nlohmann::json& line) { return line.value("event", std::string()) == "tray-action"; }

std::size_t countTrayActions(const ShellProcess& shell) {
    std::size_t count = 0;
    for (const auto& line : shell.lines()) count += isTrayAction(line) ? 1 : 0;
    return count;
}

TEST(GlobalShortcutsOnX11, PressAndReleaseGiveOneToggle) {
    PrivateHome home;
    ShellProcess shell(kDriver, home.environment());
    ASSERT_TRUE(shell.waitForTrayItem()) << "set-up, shortcuts included, has run";

    ASSERT_EQ(runTool("xdotool", {"key", "ctrl+alt+s"}).exitCode, 0);
    const auto action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ((*action)["payload"], "toggle");

    // Held past the keyboard's repeat delay (660 ms by default), it still toggles once.
    ASSERT_EQ(runTool("xdotool", {"keydown", "ctrl+alt+s", "sleep", "1.5", "keyup", "ctrl+alt+s"}).exitCode, 0);

    // X delivers in order: once the popover reacts to a later shortcut, the keys before it
    // have long been handled.
    ASSERT_EQ(runTool("xdotool", {"key", "ctrl+alt+space"}).exitCode, 0);
    ASSERT_TRUE(shell.waitForEvent("popover-shown"));
    EXPECT_EQ(countTrayActions(shell), 2u) << "one per press, none per release or repeat";

    // With NumLock on, the shortcut still works.
    ASSERT_EQ(runTool("xdotool", {"key", "Num_Lock"}).exitCode, 0);
    ASSERT_EQ(runTool("xdotool", {"key", "ctrl+alt+s"}).exitCode, 0);
    ASSERT_TRUE(shell.waitForEvent("tray-action"));
    ASSERT_EQ(runTool("xdotool", {"key", "Num_Lock"}).exitCode, 0);
    EXPECT_TRUE(shell.errorOutput().empty()) << shell.errorOutput();
    EXPECT_EQ(shell.quit(), 0);
}

// Another X client that holds Control-Alt-Space, as a program with that shortcut would.
class OtherProgramsGrab {
public:
    OtherProgramsGrab() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto cookie = xcb_grab_key_checked(connection_, 1, root_, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 65,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        held_ = error == nullptr;
        std::free(error);
    }
    ~OtherProgramsGrab() { xcb_disconnect(connection_); }
    OtherProgramsGrab(const OtherProgramsGrab&) = delete;
    OtherProgramsGrab& operator=(const OtherProgramsGrab&) = delete;
    [[nodiscard]] bool held() const { return held_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    bool held_ = false;
};

TEST(GlobalShortcutsOnX11, ACombinationHeldElsewhereIsReportedAndTheOtherWorks) {
    OtherProgramsGrab other;
    ASSERT_TRUE(other.held());
    PrivateHome home;
    ShellProcess shell(kDriver, home.environment());
    ASSERT_TRUE(shell.waitForTrayItem());
    const std::string expected =
        "could not register a global shortcut: Control-Alt-Space is already taken by another program\n";
    ASSERT_TRUE(test::pollUntil([&] { return shell.errorOutput().find(expected) != std::string::npos; }))
        << shell.errorOutput();
    EXPECT_EQ(shell.errorOutput(), expected) << "the one line, once";

    ASSERT_EQ(runTool("xdotool", {"key", "ctrl+alt+s"}).exitCode, 0);
    const auto action = shell.waitForEvent("tray-action");
    ASSERT_TRUE(action);
    EXPECT_EQ((*action)["payload"], "toggle");
    EXPECT_EQ(shell.quit(), 0);
}

TEST(IdleTimeOnX11, WithoutAnXServerItSaysWhy) {
    std::string why;
    EXPECT_EQ(IdleTimeX11::open(":4711", why), nullptr);
    EXPECT_EQ(why, "no X server answers on display :4711");
}

TEST(IdleTimeOnX11, PointerMotionResetsTheIdleTime) {
    std::string why;
    auto idle = IdleTimeX11::open(nullptr, why);
    ASSERT_TRUE(idle) << why;
    ASSERT_EQ(runTool("xdotool", {"mousemove", "10", "10"}).exitCode, 0);
    const auto first = idle->secondsSinceLastInput();
    ASSERT_TRUE(first);
    ASSERT_TRUE(test::pollUntil([&] { return idle->secondsSinceLastInput().value_or(0) > *first + 0.2; }));
    ASSERT_EQ(runTool("xdotool", {"mousemove", "10", "10"}).exitCode, 0);
    EXPECT_LT(idle->secondsSinceLastInput().value_or(1e9), *first + 0.2) << "even to the same place";
}

TEST(IdleWatcherOnX11, ComingBackToARunningTimerAnnouncesItAndShowsThePopover) {
    test::IdleReturnRecorder shell;

    std::string why;
    auto probe = IdleTimeX11::open(nullptr, why);
    ASSERT_TRUE(probe) << why;
    auto idleTime = IdleTimeX11::open(nullptr, why);
    ASSERT_TRUE(idleTime) << why;
    const IdleLimits limits{std::chrono::milliseconds(100), std::chrono::milliseconds(50), 3.0, 2.0};
    IdleWatcher watcher(std::move(idleTime), shell.state.timerRunning, announceReturn(shell.events, shell.popover),
                        limits);
    // Started with no timer, the watcher sleeps until one runs: the start must wake it.
    shell.state.timerRunning.set(true);

    // Away well past the absence limit, so the watcher has surely looked in between ...
    const double beforeLastInput = wallClockMs();
    ASSERT_EQ(runTool("xdotool", {"mousemove", "200", "200"}).exitCode, 0);
    const double afterLastInput = wallClockMs();
    ASSERT_TRUE(test::pollUntil([&] { return probe->secondsSinceLastInput().value_or(0) >= limits.absenceSeconds + 2; },
                                30'000));
    // ... then back: the pointer moves until the watcher notices (a loaded machine may let one
    // motion age past the return limit before the next poll).
    ASSERT_TRUE(test::pollUntil(
        [&] {
            (void)runTool("xdotool", {"mousemove", "210", "210"});
            return !shell.seen.empty();
        },
        30'000));
    ASSERT_TRUE(test::pollUntil([&] { return shell.seen.size() >= 2; }));
    EXPECT_EQ(shell.seen, (std::vector<std::string>{"idle-returned", "popover-shown"}));
    EXPECT_TRUE(shell.popover.window()->isVisible());
    EXPECT_GE(shell.awaySeconds, limits.absenceSeconds);
    // The last input before the absence, not the time it was noticed. X counts whole
    // milliseconds; the clock is read after the server's answer, which may come late.
    EXPECT_GE(shell.awaySinceMs, beforeLastInput - 2);
    EXPECT_LE(shell.awaySinceMs, afterLastInput + 2000);
}

TEST(LoginItemAtStart, ALegacyEntryIsReplacedAndAStalePathRewritten) {
    PrivateHome home;
    const auto env = home.environment();
    const QDir autostart(env.value("XDG_CONFIG_HOME") + "/autostart");
    ASSERT_TRUE(autostart.mkpath("."));
    const QString legacy = autostart.filePath("Wrenfold.desktop");
    const QString entry = autostart.filePath("app.wrenfold.timer.desktop");
    const auto write = [](const QString& path, const std::string& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) > 0;
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    };
    const std::string current = autostartEntry("Wrenfold Timer", QFileInfo(kDriver).canonicalFilePath().toStdString());

    ASSERT_TRUE(write(legacy, "[Desktop Entry]\nExec=/opt/wrenfold/Wrenfold\n"));
    {
        ShellProcess shell(kDriver, env);
        ASSERT_TRUE(shell.waitForTrayItem());
        EXPECT_FALSE(QFile::exists(legacy));
        EXPECT_EQ(read(entry), current);
        EXPECT_EQ(shell.quit(), 0);
    }

    // The program was moved since the entry was written: the next start points it here.
    ASSERT_TRUE(write(entry, autostartEntry("Wrenfold Timer", "/where/it/was/wrenfold-timer")));
    {
        ShellProcess shell(kDriver, env);
        ASSERT_TRUE(shell.waitForTrayItem());
        EXPECT_EQ(read(entry), current);
        EXPECT_EQ(shell.quit(), 0);
    }
}

} // namespace
} // namespace wrenfold
