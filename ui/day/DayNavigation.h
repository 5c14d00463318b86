#pragma once

#include <optional>
#include <string>
#include <utility>

namespace wrenfold {

// Which day the day view shows. No chosen day means "follow today", so the view rolls over
// at midnight in the profile's time zone by itself.
class DayNavigation {
public:
    static constexpr int kRangeDays = 3;

    [[nodiscard]] std::string shownDay(const std::string& today) const { return chosen_ ? *chosen_ : today; }
    [[nodiscard]] bool followsToday() const { return !chosen_; }
    [[nodiscard]] bool showsToday(const std::string& today) const { return shownDay(today) == today; }

    // Shows `day`; choosing today follows today again. False for an invalid day.
    bool choose(const std::string& day, const std::string& today);
    // One day back (-1) or forward (+1) from the shown day.
    void step(int days, const std::string& today);
    void backToToday() { chosen_.reset(); }

    // The days to load around the shown day: three before to three after, both included.
    [[nodiscard]] std::pair<std::string, std::string> range(const std::string& today) const;

private:
    std::optional<std::string> chosen_;
};

// "Nothing tracked today yet." or "Nothing tracked on Mon 3 Mar yet."
[[nodiscard]] std::string nothingTrackedText(const std::string& day, const std::string& today);

} // namespace wrenfold
