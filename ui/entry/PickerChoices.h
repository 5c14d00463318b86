#pragma once

#include "core/EntryState.h"
#include "ui/entry/PickerOption.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace wrenfold {

// The options of a picker with their recency scores, from the bootstrap and the store's entries.
struct PickerChoices {
    std::vector<PickerOption> options;
    std::vector<double> scores;
};

[[nodiscard]] PickerChoices pickerChoices(const nlohmann::json& bootstrap, const EntryState& entries, bool projectsOnly,
                                          const std::string& locale = {});

} // namespace wrenfold
