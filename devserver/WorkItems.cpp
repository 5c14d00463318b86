/*
 * Reads a workspace's work items from the database as JSON, with one column list and one row
 * converter shared by the list and the single lookup, each of which holds the database lock until
 * its result is built.
 */
#include "devserver/WorkItems.h"

#include "devserver/Sqlite.h"

namespace wrenfold::devserver {

namespace {

// rowJson reads these columns by position, so the order here and the indexes there must change
// together.
constexpr const char* kColumns =
    "SELECT id, number, title, status, assignee_ids, position, project_id FROM work_items ";

Json rowJson(const Statement& row) {
    Json item = {{"id", row.text(0)},
                 {"number", row.integer(1)},
                 {"title", row.text(2)},
                 {"status", row.text(3)},
                 {"assigneeIds", Json::parse(row.text(4), nullptr, false)},
                 {"position", row.integer(5)}};
    // Parsing with exceptions off gives a discarded value for bad text; that, like JSON of another
    // type, becomes an empty list.
    if (!item["assigneeIds"].is_array()) {
        item["assigneeIds"] = Json::array();
    }
    // An item without a project has no projectId key at all, rather than a null one.
    if (!row.isNull(6)) {
        item["projectId"] = row.text(6);
    }
    return item;
}

} // namespace

Json listWorkItems(Database& db, const std::string& workspaceId) {
    auto lock = db.lock();
    Statement list(db, (std::string(kColumns) + "WHERE workspace_id = ? ORDER BY position, number").c_str());
    list.bind(1, workspaceId);
    Json items = Json::array();
    while (list.step()) {
        items.push_back(rowJson(list));
    }
    return items;
}

std::optional<Json> findWorkItem(Database& db, const std::string& workspaceId, const std::string& id) {
    auto lock = db.lock();
    Statement find(db, (std::string(kColumns) + "WHERE workspace_id = ? AND id = ?").c_str());
    find.bind(1, workspaceId).bind(2, id);
    if (!find.step()) {
        return std::nullopt;
    }
    return rowJson(find);
}

} // namespace wrenfold::devserver
