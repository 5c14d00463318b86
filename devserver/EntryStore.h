#pragma once

#include "devserver/HttpAnswers.h"

#include <optional>
#include <string>

namespace wrenfold::devserver {

class Database;

// Time entries are kept whole as their JSON, with the columns that queries need beside it.
[[nodiscard]] std::optional<Json> loadEntry(Database& db, const std::string& id);
void saveEntry(Database& db, const Json& entry);

} // namespace wrenfold::devserver
