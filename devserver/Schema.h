#pragma once

namespace wrenfold::devserver {

class Database;

// Creates the tables when they are missing; an existing data file keeps its rows.
void createSchema(Database& db);

} // namespace wrenfold::devserver
