#pragma once

#include "shell/platform/LoginItemService.h"

#include <QString>

namespace wrenfold {

// The login item on Linux: a desktop entry in the user's XDG autostart folder.
class XdgAutostart final : public LoginItemService {
public:
    // `entryPath`: the entry's file (empty when no home folder is known); `executablePath`:
    // what it starts, absolute with links resolved.
    XdgAutostart(QString entryPath, QString name, QString executablePath);

    [[nodiscard]] std::optional<bool> isEnabled() override;
    bool enable() override;
    bool disable() override;

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; empty when neither is known.
    [[nodiscard]] static QString folder();
    // This program's executable, links resolved.
    [[nodiscard]] static QString currentExecutable();

private:
    QString entryPath_;
    QString name_;
    QString executablePath_;
};

} // namespace wrenfold
