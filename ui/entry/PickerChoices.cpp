#include "ui/entry/PickerChoices.h"

#include "core/RecencyScores.h"
#include "ui/entry/PickerList.h"

namespace wrenfold {

PickerChoices pickerChoices(const nlohmann::json& bootstrap, const EntryState& entries, bool projectsOnly,
                            const std::string& locale) {
    PickerChoices choices;
    choices.options = buildPickerOptions(bootstrap, projectsOnly, locale);
    const auto recency = recencyScores(bootstrap, entries);
    choices.scores = optionScores(choices.options, [&](const std::string& key) {
        const auto it = recency.find(key);
        return it == recency.end() ? 0.0 : static_cast<double>(it->second);
    });
    return choices;
}

} // namespace wrenfold
