#pragma once

#include "ui/entry/PickerOption.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// Recency of a pair key (0 when it was never used); higher ranks first.
using PairScore = std::function<double(const std::string& pairKey)>;

// Each option's score: the best of its pairs' scores.
[[nodiscard]] std::vector<double> optionScores(const std::vector<PickerOption>& options, const PairScore& scoreOf);

// One line of the dropdown: a group heading, or an option with its keyboard position.
struct PickerRow {
    enum class Kind { Heading, Option };
    Kind kind = Kind::Option;
    std::string heading;    // "Recent" or "All" for a heading row
    std::size_t option = 0; // index into the options, for an option row
    int position = -1;      // keyboard position, for an option row
};

struct PickerList {
    std::vector<PickerRow> rows;
    // Option index of each keyboard position, in display order.
    std::vector<std::size_t> positions;

    [[nodiscard]] bool empty() const { return positions.empty(); }
};

// Where an option is shown: its group's heading ("" for a list without headings) and its key.
// In a list built again from new options, the same option is found in the same group where it
// is still there, else wherever it is listed.
struct PickerSpot {
    std::string group;
    std::string key;
    bool operator==(const PickerSpot&) const = default;
};

[[nodiscard]] std::optional<PickerSpot> pickerSpot(const PickerList& list, const std::vector<PickerOption>& options,
                                                   int position);
[[nodiscard]] std::optional<int> pickerPosition(const PickerList& list, const std::vector<PickerOption>& options,
                                                const PickerSpot& spot);

inline constexpr std::size_t kMaxRecentOptions = 5;

// The dropdown's content for a query: matches by score, or "Recent" and "All" without one.
[[nodiscard]] PickerList buildPickerList(const std::vector<PickerOption>& options, const std::vector<double>& scores,
                                         const std::string& query);

// The highest-scored option above 0 (first among equals), else the first option, else none.
[[nodiscard]] std::optional<std::size_t> defaultPickerOption(const std::vector<double>& scores);

} // namespace wrenfold
