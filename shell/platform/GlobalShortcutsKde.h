#pragma once

#include "shell/platform/GlobalShortcuts.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace wrenfold {

// Global shortcuts through KDE's shortcut service, org.kde.kglobalaccel, which KWin hosts on a
// Plasma session: the program's actions are registered under its component with these keys as
// their default, so the user can change them in System Settings → Shortcuts. Main thread.
class GlobalShortcutsKde final : public QObject, public GlobalShortcuts {
    Q_OBJECT
public:
    // `component`: the program's id; `friendlyName`: how System Settings lists it.
    // `unavailable`: the reason to give when the service does not answer.
    GlobalShortcutsKde(QDBusConnection bus, QString component, QString friendlyName,
                       std::function<std::string(const Combination&)> unavailable);
    ~GlobalShortcutsKde() override;
    GlobalShortcutsKde(const GlobalShortcutsKde&) = delete;
    GlobalShortcutsKde& operator=(const GlobalShortcutsKde&) = delete;

    [[nodiscard]] std::optional<std::string> add(const Combination& combination, Handler handler) override;

private:
    Q_SLOT void onPressed(const QString& component, const QString& action, qlonglong timestamp);
    Q_SLOT void onReleased(const QString& component, const QString& action, qlonglong timestamp);
    [[nodiscard]] bool listen();

    QDBusConnection bus_;
    QString component_;
    QString friendlyName_;
    std::function<std::string(const Combination&)> unavailable_;
    QString componentPath_;
    std::map<QString, Handler> handlers_; // by action name
};

} // namespace wrenfold
