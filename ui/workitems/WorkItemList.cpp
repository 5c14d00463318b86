/*
 * Keeps a copy of the open work items current: a notification restarts a timer, the timer starts a
 * request, and an answer that differs replaces the list and tells the listeners.
 */
#include "ui/workitems/WorkItemList.h"

#include <algorithm>

namespace wrenfold {

WorkItemList::WorkItemList(WorkItemSource& source) : source_(source) {
    notifications_ = source_.onWorkItemsChanged([this] { reloadSoon(); });
    load();
}

WorkItemList::~WorkItemList() {
    // Notifications end first, so that none can start a new timer after the cancel below.
    notifications_.reset();
    if (reloadTimer_ != 0) source_.scheduler().cancel(reloadTimer_);
    request_.reset();
}

// The pointer leads into items_ and must not be kept across a load, which may replace the list.
const WorkItem* WorkItemList::find(const std::string& id) const {
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const WorkItem& item) { return item.id == id; });
    return found != items_.end() ? &*found : nullptr;
}

void WorkItemList::load() {
    request_ = source_.fetchWorkItems([this](WorkItemSource::Answer answer) {
        if (!answer) return;
        auto open = openWorkItems(*answer);
        if (!open || *open == items_) return;
        items_ = std::move(*open);
        changed_.notify();
    });
}

void WorkItemList::reloadSoon() {
    // Notifications at 0, 100 and 250 ms thus give a single load at 550 ms.
    if (reloadTimer_ != 0) source_.scheduler().cancel(reloadTimer_);
    reloadTimer_ = source_.scheduler().schedule(kReloadDelayMs, [this] {
        // The timer has fired, so its id must not be cancelled later.
        reloadTimer_ = 0;
        load();
    });
}

} // namespace wrenfold
