#include "devserver/EntryStore.h"

#include "devserver/Sqlite.h"

namespace wrenfold::devserver {

std::optional<Json> loadEntry(Database& db, const std::string& id) {
    Statement find(db, "SELECT body FROM time_entries WHERE id = ?");
    find.bind(1, id);
    if (!find.step()) {
        return std::nullopt;
    }
    return Json::parse(find.text(0));
}

void saveEntry(Database& db, const Json& entry) {
    const bool running = !entry.at("timerStartedAt").is_null() && entry.at("deletedAt").is_null();
    Statement save(db, "INSERT INTO time_entries (id, workspace_id, user_id, spent_date, running, body) "
                       "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET spent_date = excluded.spent_date, "
                       "running = excluded.running, body = excluded.body");
    save.bind(1, entry.at("id").get<std::string>())
        .bind(2, entry.at("workspaceId").get<std::string>())
        .bind(3, entry.at("userId").get<std::string>())
        .bind(4, entry.at("spentDate").get<std::string>())
        .bind(5, running)
        .bind(6, entry.dump())
        .run();
}

} // namespace wrenfold::devserver
