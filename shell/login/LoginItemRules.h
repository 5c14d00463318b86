#pragma once

#include "shell/platform/LoginItemService.h"

#include <QString>

namespace wrenfold {

// The "Launch at login" choice: switches the item to the other state and answers the check
// mark to show, the state read back (or the state aimed at when it cannot be read).
bool toggleLoginItem(LoginItemService& service);

// At start-up: a login item left by an older version at `legacyPath` (when its text mentions
// "wrenfold") is removed and replaced by ours; an enabled item is written again, so that it
// starts the executable where it is now. Failures are ignored.
void migrateLoginItem(LoginItemService& service, const QString& legacyPath);

} // namespace wrenfold
