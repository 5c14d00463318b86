// Runs the whole shell like the program does and lets a test drive it as the UI layer would:
// each line on standard input is {"command": name, "args": {...}} (or {"quit": true}); every
// answer and every event is printed as one JSON line on standard output. {"focusElsewhere": true}
// shows and activates a window of another kind, as when the user switches to another program.
// {"menuItem": id} prints where the tray menu shows that item: {"menuItem", "visible", "x", "y"}
// with the centre in screen coordinates, so a test can click it wherever the menu opened.
// {"trayGeometry": true} prints {"trayGeometry": [x, y, width, height]}, where an XEmbed tray
// shows the icon (zeros until the tray has taken it in). {"platform": true} prints
// {"platform": name}, the Qt platform the shell runs on ("xcb", "wayland"). {"popoverNote": true}
// prints {"popoverNote": text}, the shell's own note over the popover ("" when none).
#include "shell/app/ShellApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void printLine(const nlohmann::json& line) {
    const auto text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<wrenfold::Subscription> subscriptions;
    std::string pending;
    std::unique_ptr<QSocketNotifier> input;
    std::unique_ptr<QWindow> elsewhere;
    return wrenfold::runShell(argc, argv, wrenfold::LaunchAction::Start, [&](wrenfold::ShellApp& shell) {
        for (const char* event :
             {"tray-action", "popover-shown", "popover-detached", "idle-returned", "oauth-callback"})
            subscriptions.push_back(shell.bridge().listen(event, [event](const nlohmann::json& payload) {
                printLine({{"event", event}, {"payload", payload}});
            }));
        // Windows must go before the application does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&elsewhere] { elsewhere.reset(); });
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, [&shell, &pending, &input, &elsewhere] {
            char buffer[4096];
            const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input->setEnabled(false);
                QCoreApplication::exit(0);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const auto request = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
                pending.erase(0, end + 1);
                if (request.is_discarded()) continue;
                if (request.value("focusElsewhere", false)) {
                    if (!elsewhere) {
                        elsewhere = std::make_unique<QWindow>();
                        elsewhere->setTitle(QStringLiteral("elsewhere"));
                        elsewhere->setGeometry(20, 600, 200, 150);
                    }
                    elsewhere->show();
                    elsewhere->requestActivate();
                    continue;
                }
                if (request.contains("menuItem")) {
                    const auto id = request.value("menuItem", std::string());
                    auto& menu = shell.trayMenu().menu();
                    auto* action = menu.findChild<QAction*>(QString::fromStdString(id));
                    const bool visible = menu.isVisible() && action != nullptr;
                    const auto centre = visible ? menu.mapToGlobal(menu.actionGeometry(action).center()) : QPoint();
                    printLine({{"menuItem", id}, {"visible", visible}, {"x", centre.x()}, {"y", centre.y()}});
                    continue;
                }
                if (request.value("trayGeometry", false)) {
                    const auto place = shell.tray().fallbackGeometry();
                    printLine({{"trayGeometry", {place.x(), place.y(), place.width(), place.height()}}});
                    continue;
                }
                if (request.value("popoverNote", false)) {
                    printLine({{"popoverNote", shell.popover().note().toStdString()}});
                    continue;
                }
                if (request.value("platform", false)) {
                    printLine({{"platform", QGuiApplication::platformName().toStdString()}});
                    continue;
                }
                if (request.value("quit", false)) {
                    QCoreApplication::exit(0);
                    return;
                }
                const auto command = request.value("command", std::string());
                shell.bridge().invoke(
                    command, request.value("args", nlohmann::json::object()), [command](wrenfold::BridgeAnswer answer) {
                        printLine(
                            {{"answer", command}, {"ok", answer.ok}, {"value", answer.value}, {"error", answer.error}});
                    });
            }
        });
    });
}
