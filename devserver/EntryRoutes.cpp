#include "devserver/Accounts.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"

#include "core/CalendarDay.h"

namespace wrenfold::devserver {

namespace {

constexpr int kLongestRangeDays = 400;

void listEntries(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    if (who->role == "guest") {
        sendProblem(res, 403, "Forbidden", "Guests don't track time in this workspace.");
        return;
    }
    const std::string from = req.get_param_value("from");
    const std::string to = req.get_param_value("to");
    if (!isValidDate(from) || !isValidDate(to)) {
        sendProblem(res, 400, "Invalid range", "from and to must be days written YYYY-MM-DD.");
        return;
    }
    const auto span = daysBetween(from, to);
    if (span < 0 || span > kLongestRangeDays) {
        sendProblem(res, 400, "Invalid range", "to must not be before from, and a range spans at most 400 days.");
        return;
    }
    auto lock = ctx.db.lock();
    Statement inRange(ctx.db, "SELECT body FROM time_entries WHERE user_id = ? AND workspace_id = ? "
                              "AND spent_date BETWEEN ? AND ? ORDER BY spent_date, rowid");
    inRange.bind(1, who->userId).bind(2, who->workspaceId).bind(3, from).bind(4, to);
    Json entries = Json::array();
    while (inRange.step()) {
        entries.push_back(Json::parse(inRange.text(0)));
    }
    Statement running(ctx.db, "SELECT body FROM time_entries WHERE user_id = ? AND workspace_id = ? AND running = 1 "
                              "ORDER BY rowid LIMIT 1");
    running.bind(1, who->userId).bind(2, who->workspaceId);
    sendJson(res, 200,
             {{"entries", entries}, {"running", running.step() ? Json::parse(running.text(0)) : Json(nullptr)}});
}

} // namespace

void registerEntryRoutes(Router& server, ServerContext& ctx) {
    server.Get("/api/v1/time-entries",
               [&ctx](const httplib::Request& req, httplib::Response& res) { listEntries(ctx, req, res); });
}

} // namespace wrenfold::devserver
