// wrenfold-timer as shipped, on a virtual display with openbox, a tray watcher and a throwaway
// keyring, against the local service: the user signs in through the popover, sees the running
// timer in the tray title (read over D-Bus) and stops it from the tray menu.
#include "HeadlessSupport.h"
#include "devserver/DevServer.h"
#include "tests/devserver/DemoSignIn.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace wrenfold::test {
namespace {

const QString kProgram = QStringLiteral(WRENFOLD_TIMER_PROGRAM);
using devserver::kDemoEmail;
using devserver::kDemoPassword;

std::string label(const QString& service) { return itemProperty(service, "XAyatanaLabel").value_or(""); }
bool labelIsEmpty(const QString& service) { return label(service).find("''") != std::string::npos; }

// Whether the service runs this entry's timer, read with a token of the test's own.
bool runsAtService(int port, const std::string& token, const std::string& id) {
    httplib::Client http("127.0.0.1", port);
    auto entries =
        http.Get("/api/v1/time-entries?from=2000-01-01&to=2000-01-01", {{"authorization", "Bearer " + token}});
    if (!entries || entries->status != 200) return false;
    const auto running = nlohmann::json::parse(entries->body)["running"];
    return running.is_object() && running["id"] == id;
}

TEST(ProgramEndToEnd, SignInShowsTheTimerInTheTrayAndTheMenuStopsIt) {
    devserver::DevServerOptions options;
    options.port = 0;
    options.seed = "demo";
    options.threads = 16;
    devserver::DevServer server(options);
    const auto started = server.start();
    ASSERT_TRUE(started.ok) << started.error;
    const std::string serviceToken = devserver::test::demoToken(started.port);
    ASSERT_TRUE(runsAtService(started.port, serviceToken, "seed-entry-02")) << "the demo starts with a running timer";

    PrivateHome home;
    auto env = home.environment();
    env.insert("WRENFOLD_SERVER_URL", QStringLiteral("http://127.0.0.1:%1").arg(started.port));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(kProgram, {});
    ASSERT_TRUE(program.waitForStarted());
    const auto service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId());
    ASSERT_TRUE(pollUntil([&] { return itemProperty(service, "Id").has_value(); }, 15000));
    EXPECT_TRUE(labelIsEmpty(service)) << "signed out: no timer in the tray";

    // A second launch opens the popover, which shows the sign-in screen.
    EXPECT_EQ(runTool(kProgram, {}, 15000, env).exitCode, 0);
    ASSERT_TRUE(pollUntil([] { return visiblePopoverGeometry().has_value(); }));
    const auto window = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Wrenfold Timer$"});
    const QString windowId = QString::fromStdString(window.out).section(QLatin1Char('\n'), 0, 0);
    runTool("xdotool", {"windowactivate", "--sync", windowId});
    runTool("xdotool", {"type", "--delay", "15", QString::fromLatin1(kDemoEmail)});
    runTool("xdotool", {"key", "Tab"});
    runTool("xdotool", {"type", "--delay", "15", QString::fromLatin1(kDemoPassword)});
    runTool("xdotool", {"key", "Return"});

    ASSERT_TRUE(pollUntil([&] { return label(service).find(':') != std::string::npos; }, 30000))
        << "the running timer never reached the tray title; it reads " << label(service);

    auto popUp = runTool("gdbus", {"call", "--session", "--dest", service, "--object-path", "/StatusNotifierItem",
                                   "--method", "org.kde.StatusNotifierItem.ContextMenu", "600", "400"});
    ASSERT_EQ(popUp.exitCode, 0) << popUp.out;
    // "Stop timer" is the first item of the menu that opened at (600, 400).
    EXPECT_TRUE(pollUntil([&] {
        runTool("xdotool", {"mousemove", "640", "412", "click", "1"});
        return labelIsEmpty(service);
    })) << "the tray title still reads "
        << label(service);
    EXPECT_TRUE(pollUntil([&] { return !runsAtService(started.port, serviceToken, "seed-entry-02"); }))
        << "the service still runs the timer";

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    server.stop();
}

} // namespace
} // namespace wrenfold::test
