#pragma once

#include "ports/Listeners.h"
#include "ports/PlatformSignals.h"
#include "ports/Scheduler.h"
#include "sync/store/StoreView.h"
#include "sync/store/WorkspaceStore.h"
#include "ui/day/DayStore.h"
#include "ui/expense/ExpenseRequests.h"
#include "ui/expense/ExpenseServices.h"
#include "ui/workitems/StoreWorkItemSource.h"

#include <functional>

namespace wrenfold {

// The day view's access to the signed-in workspace store: the snapshot it reads stays the same
// object until the store publishes again, and "now" moves with the views' minute ticker.
class WorkspaceDayStore final : public DayStore {
public:
    WorkspaceDayStore(WorkspaceStore& store, Scheduler& scheduler, PlatformSignals* platform);

    DispatchAnswer dispatch(const nlohmann::json& command) override;
    [[nodiscard]] std::string newId() override { return store_.newId(); }
    [[nodiscard]] const nlohmann::json& bootstrap() const override;
    [[nodiscard]] const EntryState& entries() const override;
    [[nodiscard]] std::int64_t now() const override { return view_.now(); }
    [[nodiscard]] std::string today() const override { return viewToday(*held_, view_.now()); }
    // The server-corrected clock against the local one.
    [[nodiscard]] double clockOffsetMs() const override;
    void setRange(const std::string& from, const std::string& to) override { store_.setRange(from, to); }
    void resync() override { store_.resync(); }
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange) override;
    [[nodiscard]] WorkItemSource& workItems() override { return workItems_; }
    [[nodiscard]] ExpenseServices* expenses() override { return &expenses_; }
    // The system's file chooser for receipts; none leaves the attach button without effect.
    void setFileChooser(FileChooser* chooser) { expenses_.chooser = chooser; }

private:
    void changed();

    WorkspaceStore& store_;
    Scheduler& scheduler_;
    SnapshotPtr held_;
    Listeners<> listeners_;
    StoreWorkItemSource workItems_{store_, scheduler_};
    ExpenseRequests expenseRequests_;
    ExpenseServices expenses_;
    StoreView view_; // last: it reports from its construction on
};

} // namespace wrenfold
