#include "ui/root/AccountViewModel.h"

#include "ui/bridge/ShellApi.h"

#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace wrenfold::ui {

namespace {

QString capitalised(const std::string& text) {
    const QString role = QString::fromStdString(text);
    return role.left(1).toUpper() + role.mid(1);
}

} // namespace

AccountViewModel::AccountViewModel(WorkspaceHandle& store, std::string serverUrl, ShellApi& shell,
                                   SwitchRequest switchWorkspace, std::function<void()> signOut, QObject* parent)
    : QObject(parent),
      store_(store),
      serverUrl_(std::move(serverUrl)),
      shell_(shell),
      switchWorkspace_(std::move(switchWorkspace)),
      signOut_(std::move(signOut)) {}

QString AccountViewModel::workspaceTip() const {
    return QStringLiteral("Workspace: %1").arg(QString::fromStdString(currentName_));
}

void AccountViewModel::setFrame(const FrameState& frame) {
    if (frame.workspaces != workspaces_ || frame.workspaceId != currentId_ || frame.workspaceName != currentName_) {
        workspaces_ = frame.workspaces;
        currentId_ = frame.workspaceId;
        currentName_ = frame.workspaceName;
        rows_.clear();
        for (const auto& workspace : workspaces_) {
            rows_.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(workspace.id)},
                                     {QStringLiteral("name"), QString::fromStdString(workspace.name)},
                                     {QStringLiteral("role"), capitalised(workspace.role)},
                                     {QStringLiteral("current"), currentId_ == workspace.id}});
        }
        Q_EMIT workspacesChanged();
        // Without its button the menu could no longer be closed.
        if (menuOpen_ && !workspaceButtonVisible()) setMenu(false, menuError_);
    }
    pinIfNeeded(frame);
}

void AccountViewModel::pinIfNeeded(const FrameState& frame) {
    auto seen = std::make_tuple(frame.workspaceId, frame.workspaces.size(), frame.workspacePinned);
    if (pinSeen_ == seen) return;
    pinSeen_ = std::move(seen);
    if (!frame.workspaceId || frame.workspaces.size() < 2 || frame.workspacePinned != false) return;
    // The answer changes nothing here: the next workspace record says whether it took.
    store_.requestWorkspaceSwitch(*frame.workspaceId, [](const std::optional<std::string>&) {});
}

void AccountViewModel::toggleMenu() {
    if (!menuOpen_ && !workspaceButtonVisible()) return;
    setMenu(!menuOpen_, menuError_);
}

void AccountViewModel::choose(const QString& workspaceId) {
    if (!menuOpen_ || switching_) return;
    const std::string id = workspaceId.toStdString();
    if (currentId_ == id) {
        setMenu(false, {});
        return;
    }
    switching_ = true;
    setMenu(true, {});
    QPointer<AccountViewModel> self(this);
    switchWorkspace_(id, [self](std::optional<std::string> error) {
        if (!self) return;
        self->switching_ = false;
        self->setMenu(self->menuOpen_, error ? QString::fromStdString(*error) : QString());
    });
}

void AccountViewModel::openTimesheet() { shell_.openUrl(serverUrl_ + "/app"); }

void AccountViewModel::signOut() {
    if (signOut_) signOut_();
}

void AccountViewModel::setMenu(bool open, const QString& error) {
    menuOpen_ = open;
    menuError_ = error;
    Q_EMIT menuChanged();
}

} // namespace wrenfold::ui
