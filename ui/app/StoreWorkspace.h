#pragma once

#include "sync/ApiClient.h"
#include "ui/expense/ExpenseServices.h"
#include "ui/root/WorkspaceHandle.h"

#include <memory>
#include <vector>

namespace wrenfold {
class PlatformSignals;
class Scheduler;
class WorkspaceDayStore;
class WorkspaceStore;
}

namespace wrenfold::ui {

// A signed-in session's WorkspaceStore as the app root and the day view reach it.
class StoreWorkspace final : public WorkspaceHandle {
public:
    StoreWorkspace(std::unique_ptr<WorkspaceStore> store, Scheduler& scheduler, PlatformSignals* platform);
    ~StoreWorkspace() override;

    void start() override;
    void stop() override;
    [[nodiscard]] FrameState frame() const override;
    Subscription subscribe(std::function<void()> changed) override;
    void dismissNotice(const std::string& id) override;
    void clearLocalData() override;
    void holdDispatch(std::optional<std::string> reason) override;
    void requestWorkspaceSwitch(const std::string& workspaceId,
                                std::function<void(std::optional<std::string> error)> done) override;
    [[nodiscard]] DayStore& dayStore() override;

    [[nodiscard]] WorkspaceStore& store() { return *store_; }

private:
    std::unique_ptr<WorkspaceStore> store_;
    std::unique_ptr<FileChooser> chooser_;
    std::unique_ptr<WorkspaceDayStore> day_; // reads store_, so goes first
    // Dropped with the handle: an answer never reaches a view that has gone.
    std::vector<ApiRequest> requests_;
};

// The message for a workspace switch the service refused or never answered.
[[nodiscard]] std::string switchFailureMessage(const ApiResult& result);

} // namespace wrenfold::ui
