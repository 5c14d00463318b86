#include "HeadlessSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sstream>

namespace wrenfold::test {

ToolResult runTool(const QString& program, const QStringList& args, int timeoutMs, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAll().toStdString()};
    }
    return {process.exitCode(), process.readAll().toStdString()};
}

bool pollUntil(const std::function<bool()>& probe, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!probe()) {
        if (deadline.hasExpired()) return false;
        QEventLoop pause; // the poll interval of a bounded wait for the condition
        QTimer::singleShot(25, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

PrivateHome::PrivateHome() {
    for (const char* sub : {"data", "config", "runtime", "cache"}) QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(dir_.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QProcessEnvironment PrivateHome::environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_.path());
    env.insert("XDG_DATA_HOME", dir_.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_BACKEND", "software");
    return env;
}

QString PrivateHome::placementFile() const { return dir_.filePath("data/app.wrenfold.timer/popover.json"); }

ShellProcess::ShellProcess(const QString& program, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setReadChannel(QProcess::StandardOutput);
    process_.start(program, {});
    process_.waitForStarted();
}

ShellProcess::~ShellProcess() {
    if (process_.state() != QProcess::NotRunning) quit();
}

QString ShellProcess::trayService() const {
    return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(process_.processId());
}

bool ShellProcess::waitForTrayItem(int timeoutMs) {
    const auto wanted = trayService().toStdString();
    return pollUntil(
        [&] {
            auto result =
                runTool("gdbus", {"call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                                  "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                                  "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
            return result.exitCode == 0 && result.out.find(wanted) != std::string::npos;
        },
        timeoutMs);
}

void ShellProcess::send(const nlohmann::json& request) {
    const auto text = request.dump() + "\n";
    process_.write(text.data(), static_cast<qint64>(text.size()));
    process_.waitForBytesWritten(5000);
}

void ShellProcess::readLines() {
    buffer_ += process_.readAllStandardOutput().toStdString();
    for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
        auto line = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
        buffer_.erase(0, end + 1);
        if (!line.is_discarded()) lines_.push_back(std::move(line));
    }
}

std::optional<nlohmann::json> ShellProcess::waitForLine(const std::function<bool(const nlohmann::json&)>& match,
                                                        int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readLines();
        while (taken_ < lines_.size()) {
            const auto& line = lines_[taken_++];
            if (match(line)) return line;
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return std::nullopt;
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 200)));
    }
}

std::optional<nlohmann::json> ShellProcess::waitForEvent(const std::string& event, int timeoutMs) {
    return waitForLine([&](const nlohmann::json& line) { return line.value("event", std::string()) == event; },
                       timeoutMs);
}

std::string ShellProcess::errorOutput() {
    errors_ += process_.readAllStandardError().toStdString();
    return errors_;
}

int ShellProcess::quit() {
    process_.write("{\"quit\":true}\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(15000)) {
        process_.kill();
        process_.waitForFinished();
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::optional<std::string> itemProperty(const QString& service, const QString& name) {
    auto result =
        runTool("gdbus", {"call", "--session", "--dest", service, "--object-path", "/StatusNotifierItem", "--method",
                          "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name});
    if (result.exitCode != 0) return std::nullopt;
    return result.out;
}

std::optional<std::vector<int>> visiblePopoverGeometry() {
    auto found = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Wrenfold Timer$"});
    if (found.exitCode != 0 || found.out.empty()) return std::nullopt;
    const auto window = QString::fromStdString(found.out).split('\n', Qt::SkipEmptyParts).value(0);
    auto geometry = runTool("xdotool", {"getwindowgeometry", "--shell", window});
    if (geometry.exitCode != 0) return std::nullopt;
    std::vector<int> values(4, 0);
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const auto key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") values[0] = value;
        if (key == "Y") values[1] = value;
        if (key == "WIDTH") values[2] = value;
        if (key == "HEIGHT") values[3] = value;
    }
    return values;
}

} // namespace wrenfold::test
