#include "ui/app/StoreWorkspace.h"

#include "sync/store/WorkspaceStore.h"
#include "ui/day/WorkspaceDayStore.h"

namespace wrenfold::ui {

StoreWorkspace::StoreWorkspace(std::unique_ptr<WorkspaceStore> store, Scheduler& scheduler, PlatformSignals* platform)
    : store_(std::move(store)), day_(std::make_unique<WorkspaceDayStore>(*store_, scheduler, platform)) {}
StoreWorkspace::~StoreWorkspace() = default;

void StoreWorkspace::start() { store_->start(); }
void StoreWorkspace::stop() { store_->stop(); }
Subscription StoreWorkspace::subscribe(std::function<void()> changed) { return store_->subscribe(std::move(changed)); }
void StoreWorkspace::dismissNotice(const std::string& id) { store_->dismissNotice(id); }
DayStore& StoreWorkspace::dayStore() { return *day_; }

FrameState StoreWorkspace::frame() const {
    const SnapshotPtr snapshot = store_->getSnapshot();
    FrameState frame;
    frame.ready = snapshot->ready;
    frame.authError = snapshot->authError;
    if (snapshot->bootstrap) {
        frame.guest = snapshot->bootstrap->isGuest();
        const auto& workspace = snapshot->bootstrap->raw.value("workspace", nlohmann::json::object());
        if (workspace.is_object() && workspace.contains("name") && workspace["name"].is_string())
            frame.workspaceName = workspace["name"].get<std::string>();
    }
    frame.online = snapshot->status.online;
    frame.pending = static_cast<int>(snapshot->status.pending);
    frame.notices.reserve(snapshot->notices.size());
    for (const auto& notice : snapshot->notices) frame.notices.push_back({notice.id, notice.message});
    return frame;
}

} // namespace wrenfold::ui
