#pragma once

#include "sync/ApiClient.h"
#include "ui/expense/Expense.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wrenfold {

// What a write answered: the parsed answer (null when it was not JSON), or the message to show.
struct ExpenseWriteResult {
    bool ok = false;
    nlohmann::json answer;
    std::string message;
};

// A write's body: none, a JSON object, or a multipart form.
using ExpenseBody = std::variant<std::monostate, nlohmann::json, HttpForm>;

inline constexpr const char* kExpensesOfflineMessage =
    "You're offline. Expenses need a connection, so try again when you're back.";

// The message of a failed write: offline when no answer came, else the problem's detail, its
// title, or "Couldn't save the expense ({status})".
[[nodiscard]] std::string expenseWriteMessage(const ApiResult& result);

// The expense requests, through the API client's address and headers. Expenses are never cached
// or queued: every read and write goes to the service. Dropping a returned handle drops its
// answer; results arrive on the event thread.
class ExpenseRequests {
public:
    explicit ExpenseRequests(ApiClient& api) : api_(api) {}

    // The user's own expenses of `day`; none when the request failed.
    ApiRequest dayList(const std::string& day, std::function<void(std::optional<DayExpenses>)> done);
    // The workspace's known categories; none when the request failed.
    ApiRequest categories(std::function<void(std::optional<std::vector<std::string>>)> done);
    // Every write: POST, PATCH and DELETE of expenses and receipts.
    ApiRequest write(const std::string& method, const std::string& path, ExpenseBody body,
                     std::function<void(ExpenseWriteResult)> done);

    // The web app's address for `path` ("/app/…").
    [[nodiscard]] std::string webUrl(const std::string& path) const { return api_.baseUrl() + path; }

private:
    ApiClient& api_;
};

} // namespace wrenfold
