/*
 * Takes time-entry commands from signed-in users, applies them by the shared entry rules and saves
 * the outcome. postCommand checks the request, then under the database lock looks for an earlier
 * answer to the same command, runs apply inside a transaction and stores the answer beside the
 * changes. loadState gathers the entries the rules may see, and apply turns their result into
 * either saved entries or a refusal. Successful changes are published to the user's streams before
 * the lock is released.
 */
#include "devserver/Accounts.h"
#include "devserver/EntryStore.h"
#include "devserver/FaultInjector.h"
#include "devserver/Router.h"
#include "devserver/Routes.h"
#include "devserver/ServerContext.h"
#include "devserver/Sqlite.h"
#include "devserver/StreamHub.h"

#include "core/ApplyEntryCommand.h"
#include "core/EntryCommand.h"

#include <algorithm>

namespace wrenfold::devserver {

namespace {

// Compared with size(), so it counts bytes, and a non-ASCII character uses up more than one.
constexpr std::size_t kLongestCommandId = 100;
// How far back a late command's own time is honoured; an older one counts from this limit, so
// that a damaged clock cannot write entries months away.
constexpr std::int64_t kOldestClientTimeMs = 30LL * 24 * 3600 * 1000;

// Stored with the command as well as sent, so that a repeat can be given the same status and body.
struct Answer {
    int status = 200;
    Json body;
};

int statusFor(CommandErrorCode code) {
    switch (code) {
    case CommandErrorCode::NotFound:
        return 404;
    case CommandErrorCode::VersionConflict:
        return 409;
    case CommandErrorCode::Locked:
        return 423;
    case CommandErrorCode::Invalid:
        // Leaves the switch for the shared 422 below, which also catches a value outside the
        // enumeration. With no default label, a compiler can warn when a new code is not handled.
        break;
    }
    return 422;
}

const char* titleFor(CommandErrorCode code) {
    switch (code) {
    case CommandErrorCode::NotFound:
        return "Not found";
    case CommandErrorCode::VersionConflict:
        return "Conflict";
    case CommandErrorCode::Locked:
        return "Locked";
    case CommandErrorCode::Invalid:
        break;
    }
    return "Invalid command";
}

// An entry is passed only when the user may see it; otherwise the body is built with null in its
// place.
Answer refusal(int status, const std::string& title, const std::string& detail, const Json& entry = nullptr) {
    return {status, problemBody(status, title, detail, entry)};
}

// The project and task type that a new or moved entry names must be trackable in the workspace.
bool trackable(Database& db, const std::string& workspaceId, const std::string& projectId, const std::string& taskId) {
    // A row comes back only if the project and task type are linked, the project is in this
    // workspace, trackable and not archived, and the task type is not archived either.
    Statement find(db, "SELECT 1 FROM projects p JOIN project_tasks pt ON pt.project_id = p.id "
                       "JOIN tasks t ON t.id = pt.task_id WHERE p.id = ? AND pt.task_id = ? AND p.workspace_id = ? "
                       "AND p.archived = 0 AND p.can_track = 1 AND t.archived = 0");
    find.bind(1, projectId).bind(2, taskId).bind(3, workspaceId);
    return find.step();
}

// Tells whether the command picks a project or task type. An edit that touches neither is not
// checked by trackable, so an entry whose project has since been archived can still have its other
// fields changed.
bool choosesPair(const EntryCommand& command) {
    if (std::holds_alternative<StartCommand>(command) || std::holds_alternative<CreateCommand>(command)) {
        return true;
    }
    const auto* edit = std::get_if<EditCommand>(&command);
    return edit && (edit->patch.projectId.hasValue() || edit->patch.taskId.hasValue());
}

// What the rules need: the entry the command names and the user's running entries. Another
// user's entry is never shown to the rules, except that its id is taken for a new entry.
EntryState loadState(Database& db, const Principal& who, const EntryCommand& command) {
    std::vector<TimeEntry> entries;
    const auto take = [&](const Json& json) {
        // A stored entry that does not decode is left out, so the rules work as if it were not
        // there.
        if (auto decoded = timeEntryFromJson(json)) {
            entries.push_back(std::move(decoded).value());
        }
    };
    const std::string id = commandEntryId(command);
    const bool newId = std::holds_alternative<StartCommand>(command) || std::holds_alternative<CreateCommand>(command);
    if (const auto target = loadEntry(db, id)) {
        // For a start or create, whoever owns the entry, it is taken in so that the rules can see
        // that the id is in use. For other commands a foreign entry is dropped and looks the same
        // as a missing one.
        if (newId || ((*target)["userId"] == who.userId && (*target)["workspaceId"] == who.workspaceId)) {
            take(*target);
        }
    }
    // The named entry is excluded because it may already have been taken above, and a running one
    // would otherwise appear twice.
    Statement running(db, "SELECT body FROM time_entries WHERE user_id = ? AND workspace_id = ? AND running = 1 "
                          "AND id <> ? ORDER BY rowid");
    running.bind(1, who.userId).bind(2, who.workspaceId).bind(3, id);
    while (running.step()) {
        take(Json::parse(running.text(0)));
    }
    return EntryState(std::move(entries));
}

// The first use of a pair inserts it with a count of 1; a second finds the row, moves its time to
// `now` and makes the count 2.
void noteRecentPair(Database& db, const Principal& who, const TimeEntry& entry, std::int64_t now) {
    Statement upsert(db,
                     "INSERT INTO recent_pairs (user_id, workspace_id, project_id, task_id, last_used_at, use_count) "
                     "VALUES (?, ?, ?, ?, ?, 1) ON CONFLICT (user_id, workspace_id, project_id, task_id) DO UPDATE "
                     "SET last_used_at = excluded.last_used_at, use_count = use_count + 1");
    upsert.bind(1, who.userId).bind(2, who.workspaceId).bind(3, entry.projectId).bind(4, entry.taskId).bind(5, now);
    upsert.run();
}

// Applies the command by the entry rules and saves what it changed; the caller holds a transaction.
Answer apply(ServerContext& ctx, const Principal& who, const EntryCommand& command, std::int64_t now) {
    // A malformed command names no entry to load, so it is refused before loadState and the rules
    // run.
    if (const auto* malformed = std::get_if<MalformedCommand>(&command)) {
        return refusal(422, "Invalid command", malformed->problem);
    }
    const CommandContext context{now, who.userId, who.workspaceId, who.timezone, {}};
    CommandResult result = applyEntryCommand(loadState(ctx.db, who, command), command, context);
    if (!result.ok) {
        const CommandError& error = *result.error;
        // A clash over an id can bring up another user's entry; the refusal then carries null
        // instead of that entry.
        const bool own = error.entry && error.entry->userId == who.userId;
        return refusal(statusFor(error.code), titleFor(error.code), error.message,
                       own ? Json(toJson(*error.entry)) : Json(nullptr));
    }
    const std::string id = commandEntryId(command);
    Json entries = Json::array();
    for (const TimeEntry& entry : result.changed) {
        // Only the entry the command names is checked. Others changed along with it did not have
        // their pair chosen now, so an archived project must not block them.
        if (entry.id == id && choosesPair(command) &&
            !trackable(ctx.db, who.workspaceId, entry.projectId, entry.taskId)) {
            return refusal(422, "Invalid command", "That project or task type can't be tracked.");
        }
        entries.push_back(Json(toJson(entry)));
    }
    // Saving waits until the whole list has passed, so a refusal in the loop above leaves no entry
    // half done.
    for (const Json& entry : entries) {
        saveEntry(ctx.db, entry);
    }
    if (choosesPair(command) && !result.changed.empty()) {
        const auto named = std::find_if(result.changed.begin(), result.changed.end(),
                                        [&](const TimeEntry& entry) { return entry.id == id; });
        // The rules may change other entries without changing the named one, and then there is no
        // pair to note.
        if (named != result.changed.end()) {
            noteRecentPair(ctx.db, who, *named, now);
        }
    }
    return {200, {{"entries", entries}}};
}

// Refusals sent before the lock is taken are not stored, so the client may correct the request and
// send it again under the same commandId.
void postCommand(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const auto request = authenticateJson(ctx.db, req, res);
    if (!request) {
        return;
    }
    const Principal* who = &request->who;
    const Json* body = &request->body;
    const Json* commandId = member(*body, "commandId");
    const Json* commandJson = member(*body, "command");
    const Json* clientTime = member(*body, "clientTime");
    if (!commandId || !commandId->is_string() || commandId->get<std::string>().empty() ||
        commandId->get<std::string>().size() > kLongestCommandId) {
        sendProblem(res, 400, "Malformed request", "commandId must be a text of 1 to 100 characters.");
        return;
    }
    if (!commandJson || !commandJson->is_object()) {
        sendProblem(res, 400, "Malformed request", "command must be an object.");
        return;
    }
    // The field may be missing, but a fraction or text is refused, since the clamp below needs a
    // whole number.
    if (clientTime && !clientTime->is_number_integer()) {
        sendProblem(res, 400, "Malformed request", "clientTime must be epoch milliseconds.");
        return;
    }
    if (who->role == "guest") {
        sendProblem(res, 403, "Forbidden", "Guests don't track time in this workspace.");
        return;
    }

    // Held from the lookup to the publishing, so a repeat arriving at the same time waits and then
    // finds the first one's answer.
    auto lock = ctx.db.lock();
    // Keyed by user and command id together, so two users may pick the same id.
    Statement seen(ctx.db, "SELECT status, answer FROM commands WHERE user_id = ? AND command_id = ?");
    seen.bind(1, who->userId).bind(2, commandId->get<std::string>());
    if (seen.step()) {
        // A repeat whose first answer was lost: answered as before, never applied twice.
        sendAnswer(res, static_cast<int>(seen.integer(0)), Json::parse(seen.text(1)));
        return;
    }

    const std::int64_t serverNow = ctx.faults.serviceNowMs();
    // A command sent two minutes late keeps its own time. One from 40 days ago counts as 30 days
    // old, and one from an hour ahead counts as now.
    const std::int64_t now =
        clientTime ? std::clamp(clientTime->get<std::int64_t>(), serverNow - kOldestClientTimeMs, serverNow)
                   : serverNow;
    // The entries and the remembered answer are committed together; otherwise a failure between
    // them could let a repeat apply the command twice.
    ctx.db.exec("BEGIN");
    Answer answer;
    try {
        answer = apply(ctx, *who, entryCommandFromJson(*commandJson), now);
        if (answer.status != 200) {
            // A refusal writes nothing but is remembered with the command.
            ctx.db.exec("ROLLBACK");
            // The rollback ended the transaction, so the insert and the COMMIT below need a new
            // one.
            ctx.db.exec("BEGIN");
        }
        Statement remember(ctx.db, "INSERT INTO commands (user_id, command_id, status, answer) VALUES (?, ?, ?, ?)");
        remember.bind(1, who->userId).bind(2, commandId->get<std::string>()).bind(3, answer.status);
        remember.bind(4, answer.body.dump()).run();
        ctx.db.exec("COMMIT");
    } catch (...) {
        // Nothing of the command is kept, not even its id, so the client can send it again and
        // have it run afresh.
        ctx.db.exec("ROLLBACK");
        throw;
    }
    // A success that changed no entry has nothing to tell the streams.
    if (answer.status == 200 && !answer.body["entries"].empty()) {
        // Under the lock still, so that the user's streams hear of changes in the order they were made.
        ctx.hub.publishToUser(who->userId, who->workspaceId, {{"type", "entries"}, {"entries", answer.body["entries"]}},
                              who->session);
    }
    // The answer is complete by now, so other requests need not wait while it is sent.
    lock.unlock();
    sendAnswer(res, answer.status, answer.body);
}

} // namespace

void registerCommandRoutes(Router& server, ServerContext& ctx) {
    server.Post(
        "/api/v1/commands", [&ctx](const httplib::Request& req, httplib::Response& res) { postCommand(ctx, req, res); },
        Access::SignedIn);
}

} // namespace wrenfold::devserver
