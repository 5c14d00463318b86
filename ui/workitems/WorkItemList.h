#pragma once

#include "ports/Listeners.h"
#include "ports/Scheduler.h"
#include "ports/Subscription.h"
#include "ui/workitems/WorkItem.h"
#include "ui/workitems/WorkItemSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wrenfold {

// The open work items of the workspace, for one screen that links to them (each keeps its own).
// Loads at once, and again 300 ms after the last of a burst of work-item notifications. A
// failed load keeps the last list. Destroying the list stops everything: no timer stays, and
// an answer still under way is dropped.
class WorkItemList {
public:
    static constexpr std::int64_t kReloadDelayMs = 300;

    explicit WorkItemList(WorkItemSource& source);
    ~WorkItemList();
    WorkItemList(const WorkItemList&) = delete;
    WorkItemList& operator=(const WorkItemList&) = delete;

    // Not "done", in the service's order; empty until the first load succeeds.
    [[nodiscard]] const std::vector<WorkItem>& items() const { return items_; }
    [[nodiscard]] const WorkItem* find(const std::string& id) const;
    // Called whenever a load brought a list that differs from the one held.
    [[nodiscard]] Subscription onChanged(std::function<void()> changed) { return changed_.add(std::move(changed)); }

private:
    void load();
    void reloadSoon();

    WorkItemSource& source_;
    std::vector<WorkItem> items_;
    Listeners<> changed_;
    TimerId reloadTimer_ = 0;
    Subscription request_; // a newer load replaces (and drops) an older one
    Subscription notifications_;
};

} // namespace wrenfold
