#include "ui/expense/ExpenseSection.h"

#include "core/Money.h"

namespace wrenfold {

ExpenseRowView expenseRowView(const Expense& expense, const std::string& locale) {
    ExpenseRowView row;
    row.id = expense.id;
    row.color = expense.projectColor;
    const bool hasNotes = !expense.notes.empty();
    row.mainText = hasNotes ? expense.notes : !expense.category.empty() ? expense.category : "Expense";
    row.categoryText = hasNotes ? expense.category : std::string();
    row.tooltip = hasNotes ? expense.notes : expense.category;
    row.projectLine = expense.projectName;
    if (expense.workItemId) row.projectLine += " · #" + std::to_string(expense.workItemNumber);
    row.invoiced = expense.invoiced;
    row.hasReceipt = expense.hasReceipt();
    row.amount = formatMoney(expense.amountMinor, expense.currency, locale);
    return row;
}

ExpenseSectionView expenseSectionView(const DayExpenses& day, const std::string& locale) {
    ExpenseSectionView section;
    if (day.expenses.empty()) return section;
    section.total = formatMoney(day.totalMinor, day.totalCurrency, locale);
    for (const auto& expense : day.expenses) section.rows.push_back(expenseRowView(expense, locale));
    return section;
}

} // namespace wrenfold
