#include "ui/entry/PickerList.h"

#include "ui/entry/TextFold.h"

#include <algorithm>
#include <numeric>

namespace wrenfold {

namespace {

// Indices ordered by score, highest first; equal scores keep their order.
std::vector<std::size_t> byScore(std::vector<std::size_t> indices, const std::vector<double>& scores) {
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    return indices;
}

bool matchesAll(const std::string& label, const std::vector<std::string>& terms) {
    return std::all_of(terms.begin(), terms.end(),
                       [&](const std::string& term) { return label.find(term) != std::string::npos; });
}

void addGroup(PickerList& list, const char* heading, const std::vector<std::size_t>& options) {
    if (heading) list.rows.push_back({PickerRow::Kind::Heading, heading, 0, -1});
    for (const auto option : options) {
        list.rows.push_back({PickerRow::Kind::Option, {}, option, static_cast<int>(list.positions.size())});
        list.positions.push_back(option);
    }
}

} // namespace

std::vector<double> optionScores(const std::vector<PickerOption>& options, const PairScore& scoreOf) {
    std::vector<double> scores;
    scores.reserve(options.size());
    for (const auto& option : options) {
        double best = 0;
        for (const auto& key : option.pairKeys) best = std::max(best, scoreOf(key));
        scores.push_back(best);
    }
    return scores;
}

PickerList buildPickerList(const std::vector<PickerOption>& options, const std::vector<double>& scores,
                           const std::string& query) {
    PickerList list;
    const auto terms = searchTerms(query);
    if (!terms.empty()) {
        std::vector<std::size_t> matches;
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (matchesAll(options[i].searchLabel, terms)) matches.push_back(i);
        }
        addGroup(list, nullptr, byScore(std::move(matches), scores));
        return list;
    }

    std::vector<std::size_t> all(options.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    std::vector<std::size_t> recent;
    for (const auto i : byScore(all, scores)) {
        if (scores[i] <= 0 || recent.size() == kMaxRecentOptions) break;
        recent.push_back(i);
    }
    if (recent.empty()) {
        addGroup(list, nullptr, all);
    } else {
        addGroup(list, "Recent", recent);
        addGroup(list, "All", all);
    }
    return list;
}

namespace {

// Calls `visit(group, row)` for each option row until it answers true.
template <typename Visit> void eachOption(const PickerList& list, Visit visit) {
    std::string group;
    for (const auto& row : list.rows) {
        if (row.kind == PickerRow::Kind::Heading) {
            group = row.heading;
        } else if (visit(group, row)) {
            return;
        }
    }
}

} // namespace

std::optional<PickerSpot> pickerSpot(const PickerList& list, const std::vector<PickerOption>& options, int position) {
    std::optional<PickerSpot> spot;
    eachOption(list, [&](const std::string& group, const PickerRow& row) {
        if (row.position != position) return false;
        spot = PickerSpot{group, options[row.option].key};
        return true;
    });
    return spot;
}

std::optional<int> pickerPosition(const PickerList& list, const std::vector<PickerOption>& options,
                                  const PickerSpot& spot) {
    // Without a query, the one list without headings and the "All" group both hold every option.
    const auto sameGroup = [](const std::string& a, const std::string& b) {
        const auto every = [](const std::string& g) { return g.empty() || g == "All"; };
        return a == b || (every(a) && every(b));
    };
    std::optional<int> inGroup;
    std::optional<int> anywhere;
    eachOption(list, [&](const std::string& group, const PickerRow& row) {
        if (options[row.option].key != spot.key) return false;
        if (!anywhere) anywhere = row.position;
        if (sameGroup(group, spot.group)) inGroup = row.position;
        return inGroup.has_value();
    });
    return inGroup ? inGroup : anywhere;
}

std::optional<std::size_t> defaultPickerOption(const std::vector<double>& scores) {
    if (scores.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i) {
        if (scores[i] > scores[best]) best = i;
    }
    return best;
}

} // namespace wrenfold
