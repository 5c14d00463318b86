#pragma once

#include <QGuiApplication>
#include <QString>

#include <chrono>

namespace wrenfold {

// How long a window may be without the keyboard before that counts as losing the focus. On
// Qt's native Wayland platform a compositor takes the keyboard away for a moment now and then (a
// virtual keyboard appearing, a notification) and gives it back; elsewhere a loss is a loss.
inline std::chrono::milliseconds focusLossGrace() {
    return QGuiApplication::platformName() == QStringLiteral("wayland") ? std::chrono::milliseconds(250)
                                                                        : std::chrono::milliseconds(0);
}

} // namespace wrenfold
