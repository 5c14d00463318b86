/*
 * Answers a client's start-up request with its user, workspaces, projects, tasks and recent
 * choices, switches the user's current workspace, and lists work items. The start-up answer is
 * looked up in a cache by principal and database version; on a miss it is built under the database
 * lock and kept as text. Switching writes to the users table, from which later start-up answers
 * read the pinned flag. Work items are read afresh for each request.
 */
#include "devserver/Accounts.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"
#include "devserver/VersionedCache.h"
#include "devserver/WorkItems.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace wrenfold::devserver {

namespace {

// Every client asks for the same bootstrap at each start and reconnect, and building it reads a
// dozen queries under the database's one lock, which made all clients wait for each other. An
// answer is kept for as long as nothing in the database changed since it was read; each is the
// text sent, so a kept one takes no database lock at all.
using BootstrapCache = VersionedCache<std::string>;

// Under the database lock.
Json bootstrap(Database& db, const Principal& who) {
    Json out = {{"user", userJson(db, who.userId)}, {"profile", {{"timezone", who.timezone}}}};

    Statement workspaces(db,
                         "SELECT w.id, w.name, m.role, w.time_format, w.currency FROM memberships m "
                         "JOIN workspaces w ON w.id = m.workspace_id WHERE m.user_id = ? ORDER BY m.position, w.name");
    workspaces.bind(1, who.userId);
    out["workspaces"] = Json::array();
    while (workspaces.step()) {
        out["workspaces"].push_back(
            {{"id", workspaces.text(0)}, {"name", workspaces.text(1)}, {"role", workspaces.text(2)}});
        // The fuller workspace entry comes from the row that matches the principal's workspace.
        // Without such a membership the key is missing from the answer.
        if (workspaces.text(0) == who.workspaceId) {
            out["workspace"] = {{"id", workspaces.text(0)},
                                {"name", workspaces.text(1)},
                                {"role", workspaces.text(2)},
                                {"timeFormat", workspaces.text(3)},
                                {"currency", workspaces.text(4)}};
        }
    }
    Statement pinned(db, "SELECT workspace_pinned FROM users WHERE id = ?");
    pinned.bind(1, who.userId);
    // step() has to come first: when the user has no row, no column is read and the answer is
    // false.
    out["workspacePinned"] = pinned.step() && pinned.boolean(0);

    // Set before the guest check, so that a guest's answer has the same keys with empty lists.
    out["projects"] = Json::array();
    out["tasks"] = Json::array();
    out["recent"] = Json::array();
    if (who.role == "guest") {
        return out; // a guest tracks no time here, so sees no projects
    }
    // The LEFT JOIN keeps projects that have no client; their client id and name come back as NULL
    // and are sent as null.
    Statement projects(db, "SELECT p.id, p.name, c.id, c.name, p.color, p.archived, p.can_track, p.billing_type "
                           "FROM projects p LEFT JOIN clients c ON c.id = p.client_id WHERE p.workspace_id = ? "
                           "ORDER BY p.position");
    // Prepared once and run again for each project, instead of once per project.
    Statement assignments(db, "SELECT task_id, billable FROM project_tasks WHERE project_id = ? ORDER BY position");
    projects.bind(1, who.workspaceId);
    while (projects.step()) {
        Json tasks = Json::array();
        assignments.bind(1, projects.text(0));
        while (assignments.step()) {
            tasks.push_back({{"taskId", assignments.text(0)}, {"billable", assignments.boolean(1)}});
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so
        // without this the next project's bind would fail.
        assignments.reset();
        out["projects"].push_back({{"id", projects.text(0)},
                                   {"name", projects.text(1)},
                                   {"clientId", projects.isNull(2) ? Json(nullptr) : Json(projects.text(2))},
                                   {"clientName", projects.isNull(3) ? Json(nullptr) : Json(projects.text(3))},
                                   {"color", projects.text(4)},
                                   {"archived", projects.boolean(5)},
                                   {"canTrack", projects.boolean(6)},
                                   {"billingType", projects.text(7)},
                                   {"tasks", tasks}});
    }
    Statement tasks(db, "SELECT id, name, archived FROM tasks WHERE workspace_id = ? ORDER BY position");
    tasks.bind(1, who.workspaceId);
    while (tasks.step()) {
        out["tasks"].push_back({{"id", tasks.text(0)}, {"name", tasks.text(1)}, {"archived", tasks.boolean(2)}});
    }
    Statement recent(db, "SELECT project_id, task_id, last_used_at, use_count FROM recent_pairs "
                         "WHERE user_id = ? AND workspace_id = ? ORDER BY last_used_at DESC");
    recent.bind(1, who.userId).bind(2, who.workspaceId);
    while (recent.step()) {
        out["recent"].push_back({{"projectId", recent.text(0)},
                                 {"taskId", recent.text(1)},
                                 {"lastUsedAt", recent.integer(2)},
                                 {"count", recent.integer(3)}});
    }
    return out;
}

void switchWorkspace(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto request = authenticateJson(ctx.db, req, res);
    if (!request) {
        return;
    }
    // Both pointers reach into request, which has to outlive them.
    const Principal* who = &request->who;
    const Json* body = &request->body;
    const Json* workspaceId = member(*body, "workspaceId");
    if (!workspaceId || !workspaceId->is_string()) {
        sendProblem(res, 422, "Invalid request", "workspaceId must be a text.");
        return;
    }
    // Held to the end, so that the membership can't be removed by another request between the
    // check and the update.
    auto lock = ctx.db.lock();
    Statement membership(ctx.db,
                         "SELECT w.id, w.name, m.role FROM memberships m JOIN workspaces w ON w.id = m.workspace_id "
                         "WHERE m.user_id = ? AND m.workspace_id = ?");
    membership.bind(1, who->userId).bind(2, workspaceId->get<std::string>());
    // An unknown workspace and one the user does not belong to get the same answer, since the join
    // finds no row for either.
    if (!membership.step()) {
        sendProblem(res, 404, "Workspace not found", "You are not a member of that workspace.");
        return;
    }
    Statement update(ctx.db, "UPDATE users SET current_workspace_id = ?, workspace_pinned = 1 WHERE id = ?");
    // Also marks the workspace as pinned, which bootstrap reports as workspacePinned. membership
    // stays on its row during the update, so its columns can still be read for the answer below.
    update.bind(1, membership.text(0)).bind(2, who->userId).run();
    sendJson(res, 200,
             {{"workspace", {{"id", membership.text(0)}, {"name", membership.text(1)}, {"role", membership.text(2)}}}});
}

void answerBootstrap(ServerContext& ctx, BootstrapCache& cache, const httplib::Request& req, httplib::Response& res) {
    const auto who = authenticate(ctx.db, req, res);
    if (!who) {
        return;
    }
    // Holds the four fields of the principal that bootstrap reads, so a changed role or timezone
    // leads to another entry; a field newly used there must be added here. The line breaks keep
    // neighbours apart: without them "ab" with "c" and "a" with "bc" would give the same key.
    const std::string key = who->userId + '\n' + who->workspaceId + '\n' + who->role + '\n' + who->timezone;
    std::optional<std::string> body = cache.find(key, ctx.db.dataVersion());
    if (!body) {
        auto lock = ctx.db.lock();
        // Taken under the lock and before the first query, so the version belongs to the data
        // read. Taken after the unlock, it could include another request's write, and the older
        // answer would then be kept as current.
        const Database::Version version = ctx.db.dataVersion();
        const Json fresh = bootstrap(ctx.db, *who);
        // Turning the JSON into text needs no database, so the lock is let go first and other
        // requests need not wait for it.
        lock.unlock();
        // Text from the database that is not valid UTF-8 gets replacement characters; by default
        // dump() would throw.
        body = fresh.dump(-1, ' ', false, Json::error_handler_t::replace);
        cache.keep(key, version, *body);
    }
    res.status = 200;
    res.set_content(*body, "application/json");
}

} // namespace

void registerWorkspaceRoutes(Router& server, ServerContext& ctx) {
    // Shared by the copies of the handler and freed with the last of them. It holds up to 1024
    // answers; keeping another one then empties it first.
    auto cache = std::make_shared<BootstrapCache>(1024);
    server.Get("/api/v1/bootstrap", [&ctx, cache](const httplib::Request& req, httplib::Response& res) {
        answerBootstrap(ctx, *cache, req, res);
    });
    server.Post(
        "/api/v1/workspace/switch",
        [&ctx](const httplib::Request& req, httplib::Response& res) { switchWorkspace(ctx, req, res); },
        Access::SignedIn);
    server.Get("/api/v1/work-items", [&ctx](const httplib::Request& req, httplib::Response& res) {
        if (const auto who = authenticate(ctx.db, req, res)) {
            sendJson(res, 200, {{"items", listWorkItems(ctx.db, who->workspaceId)}});
        }
    });
}

} // namespace wrenfold::devserver
