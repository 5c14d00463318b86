#include "ui/app/StoreWorkspace.h"

#include "sync/store/WorkspaceStore.h"
#include "ui/app/DialogFileChooser.h"
#include "ui/day/WorkspaceDayStore.h"

namespace wrenfold::ui {

namespace {

std::string textMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<WorkspaceChoice> workspacesOf(const nlohmann::json& raw) {
    std::vector<WorkspaceChoice> choices;
    const auto listed = raw.find("workspaces");
    if (listed == raw.end() || !listed->is_array()) return choices;
    for (const auto& workspace : *listed) {
        if (!workspace.is_object()) continue;
        std::string id = textMember(workspace, "id");
        if (id.empty()) continue; // nothing to switch to
        choices.push_back({std::move(id), textMember(workspace, "name"), textMember(workspace, "role")});
    }
    return choices;
}

} // namespace

StoreWorkspace::StoreWorkspace(std::unique_ptr<WorkspaceStore> store, Scheduler& scheduler, PlatformSignals* platform)
    : store_(std::move(store)),
      chooser_(std::make_unique<DialogFileChooser>()),
      day_(std::make_unique<WorkspaceDayStore>(*store_, scheduler, platform)) {
    day_->setFileChooser(chooser_.get());
}
StoreWorkspace::~StoreWorkspace() = default;

void StoreWorkspace::start() { store_->start(); }
void StoreWorkspace::stop() { store_->stop(); }
Subscription StoreWorkspace::subscribe(std::function<void()> changed) { return store_->subscribe(std::move(changed)); }
void StoreWorkspace::dismissNotice(const std::string& id) { store_->dismissNotice(id); }
void StoreWorkspace::clearLocalData() { store_->clearLocalData(); }
void StoreWorkspace::holdDispatch(std::optional<std::string> reason) { store_->holdDispatch(std::move(reason)); }
DayStore& StoreWorkspace::dayStore() { return *day_; }

void StoreWorkspace::requestWorkspaceSwitch(const std::string& workspaceId,
                                            std::function<void(std::optional<std::string> error)> done) {
    std::erase_if(requests_, [](const ApiRequest& request) { return !request.active(); });
    requests_.push_back(store_->api().post("/api/v1/workspace/switch", nlohmann::json{{"workspaceId", workspaceId}},
                                           [done = std::move(done)](const ApiResult& result) {
                                               if (result.ok()) return done(std::nullopt);
                                               done(switchFailureMessage(result));
                                           }));
}

std::string switchFailureMessage(const ApiResult& result) {
    if (const auto* error = result.apiError()) return error->message;
    if (const auto* error = result.networkError(); error && !error->message.empty()) return error->message;
    return "Couldn't switch workspace";
}

FrameState StoreWorkspace::frame() const {
    const SnapshotPtr snapshot = store_->getSnapshot();
    FrameState frame;
    frame.ready = snapshot->ready;
    frame.authError = snapshot->authError;
    if (snapshot->bootstrap) {
        const auto& raw = snapshot->bootstrap->raw;
        frame.guest = snapshot->bootstrap->isGuest();
        frame.workspaceId = snapshot->bootstrap->workspaceId;
        const auto& workspace = raw.value("workspace", nlohmann::json::object());
        if (workspace.is_object()) frame.workspaceName = textMember(workspace, "name");
        frame.workspaces = workspacesOf(raw);
        if (const auto pinned = raw.find("workspacePinned"); pinned != raw.end() && pinned->is_boolean())
            frame.workspacePinned = pinned->get<bool>();
    }
    frame.online = snapshot->status.online;
    frame.pending = static_cast<int>(snapshot->status.pending);
    frame.notices.reserve(snapshot->notices.size());
    for (const auto& notice : snapshot->notices)
        frame.notices.push_back({notice.id, notice.message, notice.kind == NoticeKind::Conflict});
    return frame;
}

} // namespace wrenfold::ui
