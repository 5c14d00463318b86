#pragma once

#include <nlohmann/json.hpp>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::test {

// Output and exit code of a finished tool (gdbus, xdotool, ...).
struct ToolResult {
    int exitCode = -1;
    std::string out;
};

// Runs a tool to its end, bounded by `timeoutMs`.
ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs = 10000,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// Polls `probe` until it holds or the deadline passes; answers whether it held. The default is
// generous: on a loaded machine the virtual display, the panel and the program under test can
// each take many seconds, and only a failure waits that long.
bool pollUntil(const std::function<bool()>& probe, int timeoutMs = 45000);

// A private home for the program under test: data, config and runtime folders of its own.
class PrivateHome {
public:
    PrivateHome();
    [[nodiscard]] QProcessEnvironment environment() const;
    [[nodiscard]] QString placementFile() const;

private:
    QTemporaryDir dir_;
};

// A shell process (the program or the test driver) on the virtual display, whose standard
// output lines are JSON.
class ShellProcess {
public:
    ShellProcess(const QString& program, const QProcessEnvironment& env);
    ~ShellProcess();

    [[nodiscard]] qint64 pid() const { return process_.processId(); }
    [[nodiscard]] QString trayService() const;
    // Waits until the tray watcher lists this process's item.
    [[nodiscard]] bool waitForTrayItem(int timeoutMs = 15000);

    void send(const nlohmann::json& request);
    // Waits for the next output line (after those already taken) that `match` accepts.
    std::optional<nlohmann::json> waitForLine(const std::function<bool(const nlohmann::json&)>& match,
                                              int timeoutMs = 10000);
    std::optional<nlohmann::json> waitForEvent(const std::string& event, int timeoutMs = 10000);
    // Everything written to standard error so far.
    [[nodiscard]] std::string errorOutput();
    // All lines read so far.
    [[nodiscard]] const std::vector<nlohmann::json>& lines() const { return lines_; }
    // Asks the process to quit and waits; answers its exit code (-1 when it had to be killed).
    int quit();

private:
    void readLines();

    QProcess process_;
    std::string buffer_;
    std::vector<nlohmann::json> lines_;
    std::size_t taken_ = 0;
    std::string errors_;
};

// The tray item's property, as gdbus prints it; nothing when the call failed.
std::optional<std::string> itemProperty(const QString& service, const QString& name);
// The visible popover window's geometry as "x y width height"; nothing when it is not mapped.
std::optional<std::vector<int>> visiblePopoverGeometry();

} // namespace wrenfold::test
