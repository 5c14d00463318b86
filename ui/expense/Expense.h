#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// An expense as the service returns it (the fields the screens use).
struct Expense {
    std::string id;
    std::string projectId;
    std::string projectName;
    std::string projectColor;
    std::optional<std::string> workItemId;
    std::int64_t workItemNumber = 0;
    std::string workItemTitle;
    std::string spentDate;
    std::string category;
    std::string notes;
    std::int64_t amountMinor = 0;
    std::string currency;
    bool billable = false;
    bool invoiced = false;
    std::optional<std::string> receiptName; // none when no receipt is attached
    bool canEdit = false;
    std::string userName;
    std::optional<std::string> createdByAgentName;

    [[nodiscard]] bool hasReceipt() const { return receiptName.has_value(); }
};

// The day list answer: the expenses and their total in `totalCurrency`.
struct DayExpenses {
    std::vector<Expense> expenses;
    std::int64_t totalMinor = 0;
    std::string totalCurrency;
};

// An expense from the service's JSON; none when it has no text `id`. Other members that are
// missing or of another type read as empty, zero or false.
[[nodiscard]] std::optional<Expense> expenseFromJson(const nlohmann::json& value);
// The day list answer; expenses without an id are passed over. None when it is not an object.
[[nodiscard]] std::optional<DayExpenses> dayExpensesFromJson(const nlohmann::json& value);
// The `categories` texts of the categories answer; none when it holds no list.
[[nodiscard]] std::optional<std::vector<std::string>> categoriesFromJson(const nlohmann::json& value);

} // namespace wrenfold
