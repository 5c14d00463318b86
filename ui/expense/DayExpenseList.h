#pragma once

#include "ui/expense/Expense.h"
#include "ui/expense/ExpenseRequests.h"

#include <functional>
#include <optional>
#include <string>

namespace wrenfold {

// The expenses of the day view's shown day: dropped when the day changes, asked for again on
// each showing of the popover and after a save. An answer counts only while its day is shown;
// a failed request changes nothing.
class DayExpenseList {
public:
    DayExpenseList(ExpenseRequests& requests, std::function<void()> changed);

    // Follows the shown day; the same day again changes nothing.
    void showDay(const std::string& day);
    // Asks again for the shown day, keeping what is shown until the answer.
    void reload();

    [[nodiscard]] const std::optional<DayExpenses>& answer() const { return answer_; }
    [[nodiscard]] const Expense* find(const std::string& id) const;
    [[nodiscard]] bool hasExpenses() const { return answer_ && !answer_->expenses.empty(); }

private:
    ExpenseRequests& requests_;
    std::function<void()> changed_;
    std::string day_;
    std::optional<DayExpenses> answer_;
    ApiRequest request_; // a newer request drops the older one's answer
};

} // namespace wrenfold
