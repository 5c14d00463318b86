#pragma once

#include <functional>
#include <optional>
#include <string>

namespace wrenfold {

class ExpenseRequests;
class PlatformSignals;
class Scheduler;
class WorkItemSource;

// The system's file chooser, opened for a receipt. `done` runs once: with the chosen file's
// path, or with none when the user cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual void chooseReceipt(std::function<void(std::optional<std::string> path)> done) = 0;
};

// What the expense screens need of the signed-in workspace besides its snapshot.
struct ExpenseServices {
    ExpenseRequests& requests;
    Scheduler& scheduler;
    PlatformSignals* platform = nullptr; // the popover window's focus
    FileChooser* chooser = nullptr;
    WorkItemSource* workItems = nullptr; // none: no work-item search in the editor
};

} // namespace wrenfold
