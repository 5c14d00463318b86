#pragma once

#include "ui/expense/Expense.h"

#include <string>
#include <vector>

namespace wrenfold {

// One row of the day's expense section, as shown.
struct ExpenseRowView {
    std::string id;
    std::string color;
    std::string mainText;     // the notes, else the category, else "Expense"
    std::string categoryText; // the category when the notes come first, else empty
    std::string tooltip;      // the notes, else the category
    std::string projectLine;  // the project, and " · #{number}" with a linked work item
    bool invoiced = false;
    bool hasReceipt = false;
    std::string amount; // display form
    friend bool operator==(const ExpenseRowView&, const ExpenseRowView&) = default;
};

// The section: its total and rows; no rows means no section.
struct ExpenseSectionView {
    std::string total;
    std::vector<ExpenseRowView> rows;
};

[[nodiscard]] ExpenseRowView expenseRowView(const Expense& expense, const std::string& locale = {});
[[nodiscard]] ExpenseSectionView expenseSectionView(const DayExpenses& day, const std::string& locale = {});

} // namespace wrenfold
