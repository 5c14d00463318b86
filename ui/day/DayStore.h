#pragma once

#include "core/EntryState.h"
#include "ports/Subscription.h"
#include "ui/entry/EntryDispatcher.h"
#include "ui/workitems/WorkItemSource.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace wrenfold {

struct ExpenseServices;

// What the day view reads from and asks of the signed-in workspace store. What it hands out
// by reference stays valid until the store publishes again (a command or a load may do so).
class DayStore : public EntryDispatcher {
public:
    // The bootstrap record; null until the workspace is loaded.
    [[nodiscard]] virtual const nlohmann::json& bootstrap() const = 0;
    // The entries as the user should see them (deleted ones included), newest snapshot.
    [[nodiscard]] virtual const EntryState& entries() const = 0;
    // The server-corrected clock as the view last read it.
    [[nodiscard]] virtual std::int64_t now() const = 0;
    // The calendar day of now() in the profile's time zone.
    [[nodiscard]] virtual std::string today() const = 0;
    // Service clock minus local clock, for the tray title.
    [[nodiscard]] virtual double clockOffsetMs() const = 0;
    virtual void setRange(const std::string& from, const std::string& to) = 0;
    virtual void resync() = 0;
    // Calls `onChange` after every new snapshot and whenever the view's clock moves on.
    [[nodiscard]] virtual Subscription subscribe(std::function<void()> onChange) = 0;
    // The work items of the workspace, for the forms that link to them.
    [[nodiscard]] virtual WorkItemSource& workItems() = 0;
    // The service's expense requests and what the expense editor needs; none: no expenses shown.
    [[nodiscard]] virtual ExpenseServices* expenses() { return nullptr; }

    [[nodiscard]] std::optional<TimeEntry> entry(const std::string& id) const override {
        const auto* found = entries().find(id);
        return found ? std::optional<TimeEntry>(*found) : std::nullopt;
    }
};

} // namespace wrenfold
