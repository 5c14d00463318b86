// The Debian package as a user gets it: scripts/test-package installs the .deb, runs this on a
// virtual display with openbox, a tray watcher, a throwaway keyring and the accessibility bus,
// and purges the package afterwards. The installed /usr/bin/wrenfold-timer signs in against the
// local service, shows its tray item with icons from the installed hicolor theme, offers no
// update check (the package manager updates it) and writes a login item naming itself.
#include "HeadlessSupport.h"
#include "devserver/DemoSeed.h"
#include "devserver/DevServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

namespace wrenfold::test {
namespace {

const QString kInstalled = QStringLiteral("/usr/bin/wrenfold-timer");
const QString kTrayMenu = QStringLiteral(WRENFOLD_SOURCE_DIR "/scripts/tray-menu");
const QString kHicolor = QStringLiteral("/usr/share/icons/hicolor");

std::string property(const QString& service, const char* name) {
    return itemProperty(service, QString::fromLatin1(name)).value_or("");
}

// The quoted text of a gdbus answer such as "(<'name'>,)".
QString quoted(const std::string& answer) { return QString::fromStdString(answer).section(QLatin1Char('\''), 1, 1); }

// How a host finds an icon name in the hicolor theme (the icon theme rules): a directory of
// the theme's index that holds NAME.svg or NAME.png, under the theme's folder of the item's
// IconThemePath or of the system's data folders.
QString resolveInHicolor(const QString& name, const QString& themePath) {
    const QSettings index(kHicolor + "/index.theme", QSettings::IniFormat);
    const auto directories = index.value("Icon Theme/Directories").toStringList();
    for (const auto& base : {themePath + "/hicolor", kHicolor}) {
        for (const auto& directory : directories) {
            for (const char* extension : {".svg", ".png"}) {
                const QString file = base + "/" + directory + "/" + name + extension;
                if (QFile::exists(file)) return QDir::cleanPath(file);
            }
        }
    }
    return {};
}

// The package that installed a file, from dpkg's database.
std::string owner(const QString& file) {
    const auto answer = runTool("dpkg-query", {"--search", file});
    return answer.exitCode == 0 ? answer.out.substr(0, answer.out.find(':')) : std::string();
}

void expectIconFromThePackage(const QString& service, const char* name) {
    EXPECT_EQ(quoted(property(service, "IconName")), QString::fromLatin1(name));
    const auto themePath = quoted(property(service, "IconThemePath"));
    EXPECT_EQ(themePath, "/usr/share/icons") << "the installed theme, found from /usr/bin";
    const auto file = resolveInHicolor(QString::fromLatin1(name), themePath);
    EXPECT_EQ(file, QStringLiteral("%1/scalable/status/%2.svg").arg(kHicolor, QString::fromLatin1(name)));
    EXPECT_EQ(owner(file), "wrenfold-timer") << file.toStdString();
}

std::vector<std::string> menuItems(const QString& service, const QProcessEnvironment& env) {
    const auto listed = runTool(kTrayMenu, {service}, 40000, env);
    EXPECT_EQ(listed.exitCode, 0) << listed.out;
    std::vector<std::string> items;
    for (const auto& line : QString::fromStdString(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        items.push_back(line.toStdString());
    return items;
}

TEST(InstalledPackage, RunsSignsInAndLeavesUpdatesToThePackageManager) {
    ASSERT_EQ(owner(kInstalled), "wrenfold-timer") << "run scripts/test-package, which installs the package";
    auto version = runTool(kInstalled, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Wrenfold Timer " WRENFOLD_VERSION "\n");

    devserver::DevServerOptions options;
    options.port = 0;
    options.seed = "demo";
    options.threads = 16;
    devserver::DevServer server(options);
    const auto started = server.start();
    ASSERT_TRUE(started.ok) << started.error;

    PrivateHome home;
    auto env = home.environment();
    env.insert("WRENFOLD_SERVER_URL", QStringLiteral("http://127.0.0.1:%1").arg(started.port));
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // The accessibility bus runs before the program asks for it.
    ASSERT_EQ(runTool("gdbus", {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                                "--method", "org.a11y.Bus.GetAddress"})
                  .exitCode,
              0);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(kInstalled, {});
    ASSERT_TRUE(program.waitForStarted());
    const auto service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId());
    ASSERT_TRUE(pollUntil([&] { return itemProperty(service, "Id").has_value(); }));
    expectIconFromThePackage(service, "app.wrenfold.timer-symbolic");

    // A second launch opens the popover, which shows the sign-in screen.
    EXPECT_EQ(runTool(kInstalled, {}, 15000, env).exitCode, 0);
    ASSERT_TRUE(pollUntil([] { return visiblePopoverGeometry().has_value(); }));
    const auto window = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Wrenfold Timer$"});
    const QString windowId = QString::fromStdString(window.out).section(QLatin1Char('\n'), 0, 0);
    runTool("xdotool", {"windowactivate", "--sync", windowId});
    runTool("xdotool", {"type", "--delay", "15", QString::fromLatin1(devserver::kDemoEmail)});
    runTool("xdotool", {"key", "Tab"});
    runTool("xdotool", {"type", "--delay", "15", QString::fromLatin1(devserver::kDemoPassword)});
    runTool("xdotool", {"key", "Return"});
    ASSERT_TRUE(pollUntil([&] { return property(service, "XAyatanaLabel").find(':') != std::string::npos; }))
        << "the demo's running timer never reached the tray; the label reads " << property(service, "XAyatanaLabel");
    expectIconFromThePackage(service, "app.wrenfold.timer-running");
    runTool("xdotool", {"key", "Escape"}); // the popover goes; the menu takes the keyboard next

    const auto items = menuItems(service, env);
    EXPECT_EQ(items, (std::vector<std::string>{"Stop timer", "Continue last entry", "---", "Open timesheet", "---",
                                               "Launch at login", "---", "Quit Wrenfold Timer"}))
        << "no \"Check for Updates…\" in a package build";

    EXPECT_EQ(runTool(kTrayMenu, {service, "--press", "Launch at login"}, 40000, env).exitCode, 0);
    const QString entry = QDir(env.value("XDG_CONFIG_HOME")).filePath("autostart/app.wrenfold.timer.desktop");
    ASSERT_TRUE(pollUntil([&] { return QFile::exists(entry); }));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=\"/usr/bin/wrenfold-timer\"\n")) << "the installed executable";

    EXPECT_EQ(runTool(kTrayMenu, {service, "--press", "Quit Wrenfold Timer"}, 40000, env).exitCode, 0);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
    server.stop();
}

} // namespace
} // namespace wrenfold::test
