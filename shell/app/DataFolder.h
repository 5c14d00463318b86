#pragma once

#include <QString>

namespace wrenfold {

// The program's one folder in the user's data directory, named by the application id: the
// popover's placement and the screens' storage live there. Empty when it cannot be resolved.
[[nodiscard]] QString dataFolder();
// The folder earlier builds kept the screens' storage in, named by the product.
[[nodiscard]] QString legacyDataFolder();

// Moves the files of `legacy` into `folder` (created when missing), then removes `legacy` when
// nothing is left in it. A file whose name `folder` already has stays where it is, and so do
// its SQLite companions ("-wal", "-shm", "-journal"): a database never meets another's journal.
// Nothing is deleted, so a failed move loses nothing and is tried again at the next start.
void moveLegacyData(const QString& legacy, const QString& folder);

} // namespace wrenfold
