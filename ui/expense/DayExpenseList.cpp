#include "ui/expense/DayExpenseList.h"

namespace wrenfold {

DayExpenseList::DayExpenseList(ExpenseRequests& requests, std::function<void()> changed)
    : requests_(requests),
      changed_(std::move(changed)) {}

void DayExpenseList::showDay(const std::string& day) {
    if (day == day_) return;
    day_ = day;
    const bool hadAnswer = answer_.has_value();
    answer_.reset();
    reload();
    if (hadAnswer && changed_) changed_();
}

void DayExpenseList::reload() {
    if (day_.empty()) return;
    request_ = requests_.dayList(day_, [this, day = day_](std::optional<DayExpenses> answer) {
        if (!answer || day != day_) return;
        answer_ = std::move(answer);
        if (changed_) changed_();
    });
}

const Expense* DayExpenseList::find(const std::string& id) const {
    if (!answer_) return nullptr;
    for (const auto& expense : answer_->expenses) {
        if (expense.id == id) return &expense;
    }
    return nullptr;
}

} // namespace wrenfold
