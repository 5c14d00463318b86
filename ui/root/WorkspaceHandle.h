#pragma once

#include "ports/Subscription.h"

#include <functional>
#include <string>
#include <vector>

namespace wrenfold {
class DayStore;
}

namespace wrenfold::ui {

// A notice of the store as the frame shows it.
struct FrameNotice {
    std::string id;
    std::string message;
    bool operator==(const FrameNotice&) const = default;
};

// What the app root and the frame read from the store's current snapshot.
struct FrameState {
    bool ready = false;
    bool authError = false;
    bool guest = false;            // the role in the current workspace is "guest"
    std::string workspaceName;
    bool online = true;
    int pending = 0;               // unsent commands
    std::vector<FrameNotice> notices;
};

// One signed-in workspace store, as the app root drives it: started by the main view and
// stopped when the view goes, followed through its published snapshots.
class WorkspaceHandle {
public:
    virtual ~WorkspaceHandle() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual FrameState frame() const = 0;
    // `changed` runs after every published snapshot.
    virtual Subscription subscribe(std::function<void()> changed) = 0;
    virtual void dismissNotice(const std::string& id) = 0;
    // The day view's access to this store; lives as long as the handle.
    [[nodiscard]] virtual DayStore& dayStore() = 0;
};

} // namespace wrenfold::ui
