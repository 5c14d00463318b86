#include "devserver/Accounts.h"
#include "devserver/Crypto.h"
#include "devserver/EntryStore.h"
#include "devserver/FaultInjector.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"
#include "devserver/StreamHub.h"
#include "devserver/WorkItems.h"

#include "core/CalendarDay.h"

namespace wrenfold::devserver {

namespace {

constexpr int kLongestStallMs = 120000;
constexpr std::int64_t kLargestClockOffsetMs = 30LL * 24 * 3600 * 1000;

void addFault(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = readJsonObject(req, res);
    if (!body) {
        return;
    }
    Fault fault;
    const Json* path = member(*body, "path");
    const Json* action = member(*body, "action");
    if (!path || !path->is_string() || path->get<std::string>().empty() || !action || !action->is_string()) {
        sendProblem(res, 422, "Invalid fault",
                    "path and action (status, drop, drop-after, stall, delay, cut-stream or cut-body) are required.");
        return;
    }
    fault.path = path->get<std::string>();
    fault.method = body->value("method", "");
    fault.remaining = body->value("count", 1);
    fault.status = body->value("status", 503);
    fault.stallMs = body->value("stallMs", 0);
    const std::string kind = action->get<std::string>();
    if (kind == "status") {
        fault.kind = Fault::Kind::Status;
    } else if (kind == "drop") {
        fault.kind = Fault::Kind::Drop;
    } else if (kind == "drop-after") {
        fault.kind = Fault::Kind::DropAfter;
    } else if (kind == "stall") {
        fault.kind = Fault::Kind::Stall;
    } else if (kind == "delay") {
        fault.kind = Fault::Kind::Delay;
    } else if (kind == "cut-stream") {
        fault.kind = Fault::Kind::CutStream;
    } else if (kind == "cut-body") {
        fault.kind = Fault::Kind::CutBody;
    } else {
        sendProblem(res, 422, "Invalid fault",
                    "action must be status, drop, drop-after, stall, delay, cut-stream or cut-body.");
        return;
    }
    if (fault.remaining < 1 || fault.status < 400 || fault.status > 599 || fault.stallMs < 0 ||
        fault.stallMs > kLongestStallMs) {
        sendProblem(res, 422, "Invalid fault", "count >= 1, status 400 to 599, stallMs 0 to 120000.");
        return;
    }
    ctx.faults.add(fault);
    sendJson(res, 201, {{"ok", true}});
}

void setClock(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = readJsonObject(req, res);
    if (!body) {
        return;
    }
    const Json* offset = member(*body, "offsetMs");
    if (!offset || !offset->is_number_integer() || offset->get<std::int64_t>() < -kLargestClockOffsetMs ||
        offset->get<std::int64_t>() > kLargestClockOffsetMs) {
        sendProblem(res, 422, "Invalid request", "offsetMs must be whole milliseconds, at most 30 days either way.");
        return;
    }
    ctx.faults.setClockOffsetMs(offset->get<std::int64_t>());
    sendJson(res, 200, {{"ok", true}});
}

void revoke(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = readJsonObject(req, res);
    if (!body) {
        return;
    }
    int revoked = 0;
    if (const Json* token = member(*body, "token"); token && token->is_string()) {
        revoked = revokeToken(ctx.db, token->get<std::string>()) ? 1 : 0;
        ctx.hub.closeSession(sha256Hex(token->get<std::string>()));
    } else if (const Json* email = member(*body, "email"); email && email->is_string()) {
        auto lock = ctx.db.lock();
        Statement find(ctx.db, "SELECT id FROM users WHERE email = ?");
        find.bind(1, email->get<std::string>());
        if (find.step()) {
            revoked = revokeUserTokens(ctx.db, find.text(0));
            ctx.hub.closeUser(find.text(0));
        }
    } else {
        sendProblem(res, 422, "Invalid request", "Give token or email.");
        return;
    }
    sendJson(res, 200, {{"revoked", revoked}});
}

// Changes an entry as another device would, bumps its version and pushes it to the user's streams.
void editEntry(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = readJsonObject(req, res);
    if (!body) {
        return;
    }
    auto lock = ctx.db.lock();
    auto entry = loadEntry(ctx.db, req.matches[1]);
    if (!entry) {
        sendProblem(res, 404, "Not found", "No such entry.");
        return;
    }
    enum class Kind { Text, Flag, Count, Day };
    struct Field {
        const char* name;
        Kind kind;
        bool nullable;
    };
    static constexpr Field kFields[] = {
        {"notes", Kind::Text, false},          {"projectId", Kind::Text, false},
        {"taskId", Kind::Text, false},         {"billable", Kind::Flag, false},
        {"spentDate", Kind::Day, false},       {"accumulatedSeconds", Kind::Count, false},
        {"lockedReason", Kind::Text, true},    {"workItemId", Kind::Text, true},
        {"timerStartedAt", Kind::Count, true}, {"deletedAt", Kind::Count, true}};
    for (const Field& f : kFields) {
        const Json* value = member(*body, f.name);
        if (!value) {
            continue;
        }
        bool valid = f.nullable && value->is_null();
        switch (f.kind) {
        case Kind::Text:
            valid = valid || value->is_string();
            break;
        case Kind::Flag:
            valid = valid || value->is_boolean();
            break;
        case Kind::Count:
            valid = valid || (value->is_number_integer() && value->get<std::int64_t>() >= 0);
            break;
        case Kind::Day:
            valid = valid || (value->is_string() && isValidDate(value->get<std::string>()));
            break;
        }
        if (!valid) {
            sendProblem(res, 422, "Invalid edit", std::string(f.name) + " has the wrong type or value.");
            return;
        }
        (*entry)[f.name] = *value;
    }
    (*entry)["version"] = entry->at("version").get<std::int64_t>() + 1;
    (*entry)["updatedAt"] = nowMs();
    saveEntry(ctx.db, *entry);
    ctx.hub.publishToUser(entry->at("userId"), entry->at("workspaceId"),
                          {{"type", "entries"}, {"entries", Json::array({*entry})}});
    sendJson(res, 200, {{"entry", *entry}});
}

void editWorkItem(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto body = readJsonObject(req, res);
    if (!body) {
        return;
    }
    auto lock = ctx.db.lock();
    const std::string id = req.matches[1];
    Statement find(ctx.db, "SELECT workspace_id FROM work_items WHERE id = ?");
    find.bind(1, id);
    if (!find.step()) {
        sendProblem(res, 404, "Not found", "No such work item.");
        return;
    }
    const std::string workspaceId = find.text(0);
    Json item = *findWorkItem(ctx.db, workspaceId, id);
    for (const char* name : {"title", "status"}) {
        if (const Json* value = member(*body, name)) {
            if (!value->is_string()) {
                sendProblem(res, 422, "Invalid edit", std::string(name) + " must be a text.");
                return;
            }
            item[name] = *value;
        }
    }
    if (const Json* value = member(*body, "assigneeIds")) {
        if (!value->is_array()) {
            sendProblem(res, 422, "Invalid edit", "assigneeIds must be a list.");
            return;
        }
        item["assigneeIds"] = *value;
    }
    if (const Json* value = member(*body, "position")) {
        if (!value->is_number_integer()) {
            sendProblem(res, 422, "Invalid edit", "position must be a whole number.");
            return;
        }
        item["position"] = *value;
    }
    Statement update(ctx.db,
                     "UPDATE work_items SET title = ?, status = ?, assignee_ids = ?, position = ? WHERE id = ?");
    update.bind(1, item["title"].get<std::string>())
        .bind(2, item["status"].get<std::string>())
        .bind(3, item["assigneeIds"].dump())
        .bind(4, item["position"].get<std::int64_t>())
        .bind(5, id)
        .run();
    ctx.hub.publishToWorkspace(workspaceId, {{"type", "work_items"}, {"workItemId", id}});
    sendJson(res, 200, {{"item", item}});
}

// The commands the service remembers for one user, in the order it first took them, with the
// status each was answered: a client that re-sent a change under a new id shows up twice here.
void listCommands(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string email = req.get_param_value("email");
    if (email.empty()) {
        sendProblem(res, 422, "Invalid request", "Give email.");
        return;
    }
    auto lock = ctx.db.lock();
    Statement list(ctx.db, "SELECT c.command_id, c.status FROM commands c JOIN users u ON u.id = c.user_id "
                           "WHERE u.email = ? ORDER BY c.rowid");
    list.bind(1, email);
    Json commands = Json::array();
    while (list.step()) {
        commands.push_back({{"commandId", list.text(0)}, {"status", list.integer(1)}});
    }
    sendJson(res, 200, {{"commands", commands}});
}

} // namespace

void registerAdminRoutes(Router& server, ServerContext& ctx) {
    server.Post("/dev-admin/faults",
                [&ctx](const httplib::Request& req, httplib::Response& res) { addFault(ctx, req, res); });
    server.Delete("/dev-admin/faults", [&ctx](const httplib::Request&, httplib::Response& res) {
        ctx.faults.clear();
        sendJson(res, 200, {{"ok", true}});
    });
    server.Post("/dev-admin/stream-hello", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const auto body = readJsonObject(req, res);
        if (!body) {
            return;
        }
        const Json* skip = member(*body, "skip");
        if (!skip || !skip->is_boolean()) {
            sendProblem(res, 422, "Invalid request", "skip must be true or false.");
            return;
        }
        ctx.faults.setSkipHello(skip->get<bool>());
        sendJson(res, 200, {{"ok", true}});
    });
    server.Post("/dev-admin/clock",
                [&ctx](const httplib::Request& req, httplib::Response& res) { setClock(ctx, req, res); });
    server.Get("/dev-admin/commands",
               [&ctx](const httplib::Request& req, httplib::Response& res) { listCommands(ctx, req, res); });
    server.Post("/dev-admin/revoke",
                [&ctx](const httplib::Request& req, httplib::Response& res) { revoke(ctx, req, res); });
    server.Post(R"(/dev-admin/entries/([A-Za-z0-9_-]+))",
                [&ctx](const httplib::Request& req, httplib::Response& res) { editEntry(ctx, req, res); });
    server.Post(R"(/dev-admin/work-items/([A-Za-z0-9_-]+))",
                [&ctx](const httplib::Request& req, httplib::Response& res) { editWorkItem(ctx, req, res); });
}

} // namespace wrenfold::devserver
