#pragma once

#include "devserver/HttpAnswers.h"

#include <optional>
#include <string>

namespace wrenfold::devserver {

class Database;

// The workspace's work items in their ordering position, done ones included.
[[nodiscard]] Json listWorkItems(Database& db, const std::string& workspaceId);
// One work item of the workspace, or nothing.
[[nodiscard]] std::optional<Json> findWorkItem(Database& db, const std::string& workspaceId, const std::string& id);

} // namespace wrenfold::devserver
