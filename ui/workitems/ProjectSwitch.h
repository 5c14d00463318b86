#pragma once

#include "ui/entry/PickerOption.h"
#include "ui/workitems/WorkItem.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace wrenfold {

// Where the entry form's picker goes when the user picks `item`: the item's project, keeping the
// current task type when that project has it (else its first task assignment), with that
// assignment's billable flag. None (the picker stays) when the item has no project, when the
// bootstrap does not list it as trackable with a task assignment, or when the picker already
// shows it.
[[nodiscard]] std::optional<PickerValue> projectSwitchFor(const WorkItem& item, const nlohmann::json& bootstrap,
                                                          const std::optional<PickerValue>& current);

} // namespace wrenfold
