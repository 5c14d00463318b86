#pragma once

#include "ports/Subscription.h"

#include <functional>
#include <optional>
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
    bool conflict = false; // the change met a newer one elsewhere; otherwise it was refused
    bool operator==(const FrameNotice&) const = default;
};

// One of the user's workspaces, as the service lists them.
struct WorkspaceChoice {
    std::string id;
    std::string name;
    std::string role;
    bool operator==(const WorkspaceChoice&) const = default;
};

// What the app root and the frame read from the store's current snapshot.
struct FrameState {
    bool ready = false;
    bool authError = false;
    bool guest = false; // the role in the current workspace is "guest"
    std::string workspaceName;
    std::optional<std::string> workspaceId;
    std::vector<WorkspaceChoice> workspaces; // in the service's order
    std::optional<bool> workspacePinned;     // none when the service did not say
    bool online = true;
    int pending = 0; // unsent commands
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
    // Removes the cached workspace, entries and unsent commands, here and in local storage.
    virtual void clearLocalData() = 0;
    // While held, entry commands are refused with `reason` and nothing is queued; none releases.
    virtual void holdDispatch(std::optional<std::string> reason) = 0;
    // Asks the service to make `workspaceId` current. `done` gets nothing on success, else the
    // message to show; it never runs once the handle is gone.
    virtual void requestWorkspaceSwitch(const std::string& workspaceId,
                                        std::function<void(std::optional<std::string> error)> done) = 0;
    // The day view's access to this store; lives as long as the handle.
    [[nodiscard]] virtual DayStore& dayStore() = 0;
};

} // namespace wrenfold::ui
