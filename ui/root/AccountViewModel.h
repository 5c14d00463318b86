#pragma once

#include "ui/root/WorkspaceHandle.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace wrenfold {
class ShellApi;
}

namespace wrenfold::ui {

// The account group at the right of the signed-in footers and its workspace menu: which
// buttons show, the menu's rows and error line, and the requests the buttons make of the
// session gate. It also pins the current workspace at the service while the service reports
// it as not pinned.
class AccountViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool workspaceButtonVisible READ workspaceButtonVisible NOTIFY workspacesChanged)
    Q_PROPERTY(QString workspaceTip READ workspaceTip NOTIFY workspacesChanged)
    // Each row: id, name, role (first letter in upper case) and current.
    Q_PROPERTY(QVariantList workspaces READ workspaces NOTIFY workspacesChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuChanged)
    Q_PROPERTY(QString menuError READ menuError NOTIFY menuChanged)
    // A switch waits for the service's answer; rows take no clicks meanwhile.
    Q_PROPERTY(bool switching READ switching NOTIFY menuChanged)

public:
    // Answers nothing when the switch went through (the view is being replaced), else the message.
    using SwitchDone = std::function<void(std::optional<std::string> error)>;
    using SwitchRequest = std::function<void(const std::string& workspaceId, SwitchDone done)>;

    AccountViewModel(WorkspaceHandle& store, std::string serverUrl, ShellApi& shell, SwitchRequest switchWorkspace,
                     std::function<void()> signOut, QObject* parent = nullptr);

    // Follows each new frame of the store.
    void setFrame(const FrameState& frame);

    [[nodiscard]] bool workspaceButtonVisible() const { return workspaces_.size() > 1; }
    [[nodiscard]] QString workspaceTip() const;
    [[nodiscard]] QVariantList workspaces() const { return rows_; }
    [[nodiscard]] bool menuOpen() const { return menuOpen_; }
    [[nodiscard]] QString menuError() const { return menuError_; }
    [[nodiscard]] bool switching() const { return switching_; }

    // The workspace button.
    Q_INVOKABLE void toggleMenu();
    // A row of the menu: the current workspace closes the menu, another is switched to.
    Q_INVOKABLE void choose(const QString& workspaceId);
    Q_INVOKABLE void openTimesheet();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void workspacesChanged();
    void menuChanged();

private:
    void pinIfNeeded(const FrameState& frame);
    void setMenu(bool open, const QString& error);

    WorkspaceHandle& store_;
    std::string serverUrl_;
    ShellApi& shell_;
    SwitchRequest switchWorkspace_;
    std::function<void()> signOut_;

    std::vector<WorkspaceChoice> workspaces_;
    std::optional<std::string> currentId_;
    std::string currentName_;
    QVariantList rows_;
    bool menuOpen_ = false;
    QString menuError_;
    bool switching_ = false;
    // What the last pinning decision saw: current id, number of workspaces, pinned flag.
    std::optional<std::tuple<std::optional<std::string>, std::size_t, std::optional<bool>>> pinSeen_;
};

} // namespace wrenfold::ui
