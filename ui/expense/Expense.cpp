#include "ui/expense/Expense.h"

namespace wrenfold {

namespace {

std::string text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

std::int64_t integer(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool boolean(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

std::optional<Expense> expenseFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    Expense expense;
    expense.id = text(value, "id");
    if (expense.id.empty()) return std::nullopt;
    expense.projectId = text(value, "projectId");
    expense.projectName = text(value, "projectName");
    expense.projectColor = text(value, "projectColor");
    expense.workItemId = optionalText(value, "workItemId");
    expense.workItemNumber = integer(value, "workItemNumber");
    expense.workItemTitle = text(value, "workItemTitle");
    expense.spentDate = text(value, "spentDate");
    expense.category = text(value, "category");
    expense.notes = text(value, "notes");
    expense.amountMinor = integer(value, "amountMinor");
    expense.currency = text(value, "currency");
    expense.billable = boolean(value, "billable");
    expense.invoiced = boolean(value, "invoiced");
    if (const auto receipt = value.find("receipt"); receipt != value.end() && receipt->is_object()) {
        expense.receiptName = text(*receipt, "name");
    }
    expense.canEdit = boolean(value, "canEdit");
    expense.userName = text(value, "userName");
    expense.createdByAgentName = optionalText(value, "createdByAgentName");
    return expense;
}

std::optional<DayExpenses> dayExpensesFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    DayExpenses day;
    if (const auto list = value.find("expenses"); list != value.end() && list->is_array()) {
        for (const auto& item : *list) {
            if (auto expense = expenseFromJson(item)) day.expenses.push_back(std::move(*expense));
        }
    }
    if (const auto totals = value.find("totals"); totals != value.end() && totals->is_object()) {
        day.totalMinor = integer(*totals, "amountMinor");
        day.totalCurrency = text(*totals, "currency");
    }
    return day;
}

std::optional<std::vector<std::string>> categoriesFromJson(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto list = value.find("categories");
    if (list == value.end() || !list->is_array()) return std::nullopt;
    std::vector<std::string> categories;
    for (const auto& item : *list) {
        if (item.is_string()) categories.push_back(item.get<std::string>());
    }
    return categories;
}

} // namespace wrenfold
