#pragma once

#include "shell/platform/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace wrenfold {

// Global shortcuts as key grabs on the X server's root windows, over Qt's own connection:
// the key events arrive on the main thread through Qt's native event filter. Without an X
// display every registration fails with a reason.
class GlobalShortcutsX11 final : public GlobalShortcuts, private QAbstractNativeEventFilter {
public:
    // Construct after the application object, on the main thread.
    GlobalShortcutsX11();
    ~GlobalShortcutsX11() override;
    GlobalShortcutsX11(const GlobalShortcutsX11&) = delete;
    GlobalShortcutsX11& operator=(const GlobalShortcutsX11&) = delete;

    [[nodiscard]] std::optional<std::string> add(const Combination& combination, Handler handler) override;

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        Handler handler;
        bool down = false;
        bool released = false;        // the last event was a release ...
        std::uint32_t releasedAt = 0; // ... at this server time
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    [[nodiscard]] std::vector<std::uint16_t> lockVariants() const;
    void ungrab(const Grab& grab, std::uint16_t variants) const;

    xcb_connection_t* connection_ = nullptr;
    std::vector<std::uint32_t> roots_;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t altMask_ = 0;
    std::vector<Grab> grabs_;
};

} // namespace wrenfold
