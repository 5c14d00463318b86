/*
 * Sends the expense requests to the API and turns each answer into plain values or a message. The
 * calls return an ApiRequest and report through done, which is not called after a cancelled
 * request. A failed read gives nullopt, while a failed write gives a text to show.
 */
#include "ui/expense/ExpenseRequests.h"

namespace wrenfold {

namespace {

// Empty text counts as missing, so the caller moves on to its next choice.
std::optional<std::string> nonEmptyText(const nlohmann::json& problem, const char* key) {
    if (!problem.is_object()) return std::nullopt;
    const auto it = problem.find(key);
    if (it == problem.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

// Tries the service's own words first: detail, then title, then the bare status. An empty detail
// with the title "Locked" gives "Locked"; with neither and status 422 it gives "Couldn't save the
// expense (422)".
std::string expenseWriteMessage(const ApiResult& result) {
    if (const auto* error = result.apiError()) {
        if (auto detail = nonEmptyText(error->problem, "detail")) return *detail;
        if (auto title = nonEmptyText(error->problem, "title")) return *title;
        return "Couldn't save the expense (" + std::to_string(error->status) + ")";
    }
    // The service refused, but its reasons broke off on the way.
    if (const auto* error = result.bodyReadError(); error && error->status != 0)
        return "Couldn't save the expense (" + std::to_string(error->status) + ")";
    // A body read error with status 0 ends here too, as it has no status to show.
    return kExpensesOfflineMessage;
}

ApiRequest ExpenseRequests::dayList(const std::string& day, std::function<void(std::optional<DayExpenses>)> done) {
    return api_.get("/api/v1/expenses?from=" + day + "&to=" + day + "&mine=true",
                    [done = std::move(done)](const ApiResult& result) {
                        if (result.cancelled()) return;
                        done(result.ok() ? dayExpensesFromJson(result.body()) : std::nullopt);
                    });
}

ApiRequest ExpenseRequests::categories(std::function<void(std::optional<std::vector<std::string>>)> done) {
    return api_.get("/api/v1/expenses/categories", [done = std::move(done)](const ApiResult& result) {
        if (result.cancelled()) return;
        done(result.ok() ? categoriesFromJson(result.body()) : std::nullopt);
    });
}

ApiRequest ExpenseRequests::write(const std::string& method, const std::string& path, ExpenseBody body,
                                  std::function<void(ExpenseWriteResult)> done) {
    auto answered = [done = std::move(done)](const ApiResult& result) {
        if (result.cancelled()) return;
        if (result.ok()) {
            done({true, result.body(), {}});
        } else {
            done({false, nullptr, expenseWriteMessage(result)});
        }
    };
    // The body is moved into the request, and answered goes to whichever branch returns, so
    // neither may be used afterwards.
    if (auto* form = std::get_if<HttpForm>(&body)) {
        return api_.requestForm(method, path, std::move(*form), std::move(answered));
    }
    // Stays empty when the body holds no JSON, so the request is made without any.
    std::optional<nlohmann::json> json;
    if (auto* object = std::get_if<nlohmann::json>(&body)) json = std::move(*object);
    return api_.request(method, path, std::move(json), std::move(answered));
}

} // namespace wrenfold
