#pragma once

#include "ui/workitems/WorkItemSource.h"

namespace wrenfold {

class WorkspaceStore;

// The work items of a signed-in workspace store: requests through its API client, and its
// work-item notifications.
class StoreWorkItemSource final : public WorkItemSource {
public:
    StoreWorkItemSource(WorkspaceStore& store, Scheduler& scheduler) : store_(store), scheduler_(scheduler) {}

    [[nodiscard]] Subscription fetchWorkItems(std::function<void(Answer)> done) override;
    [[nodiscard]] Subscription onWorkItemsChanged(std::function<void()> changed) override;
    [[nodiscard]] Scheduler& scheduler() override { return scheduler_; }

private:
    WorkspaceStore& store_;
    Scheduler& scheduler_;
};

} // namespace wrenfold
