#pragma once

#include "core/Duration.h"
#include "core/TimeEntry.h"
#include "ui/entry/EntryRowActions.h"
#include "ui/entry/PickerOption.h"

#include <string>
#include <vector>

namespace wrenfold {

// How a project and task of an entry are shown: from its picker option, else "Project" alone
// (the project or task is archived, not trackable or unknown).
struct EntryDisplay {
    std::string projectName = "Project";
    std::string taskName;
    std::string color;
};

[[nodiscard]] EntryDisplay entryDisplay(const TimeEntry& entry, const std::vector<PickerOption>& options);

// Everything one entry row shows.
struct EntryRowView {
    std::string id;
    EntryDisplay display;
    std::string notes;
    bool billable = false;
    std::string lockLabel; // empty when not locked
    bool running = false;
    std::string duration;
    EntryRowActions actions;
};

[[nodiscard]] EntryRowView entryRowView(const TimeEntry& entry, const std::vector<PickerOption>& options,
                                        const std::string& today, std::int64_t nowMs, DurationFormat format);

} // namespace wrenfold
