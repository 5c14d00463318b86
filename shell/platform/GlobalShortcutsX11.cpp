#include "shell/platform/GlobalShortcutsX11.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace wrenfold {

namespace {

// X keycodes of the S key and the space bar on a US keyboard (positions AC02 and SPCE, the
// same in the evdev and the older xfree86 keycode sets).
constexpr std::uint8_t kKeycodeS = 39;
constexpr std::uint8_t kKeycodeSpace = 65;

constexpr std::uint32_t kNumLock = 0xff7f; // XK_Num_Lock
constexpr std::uint32_t kAltL = 0xffe9;    // XK_Alt_L
constexpr std::uint32_t kAltR = 0xffea;    // XK_Alt_R
constexpr std::uint16_t kModifierBits = 0xff;

template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

std::uint8_t keycodeOf(GlobalShortcuts::Key key) {
    return key == GlobalShortcuts::Key::Space ? kKeycodeSpace : kKeycodeS;
}

// The modifier bit (Mod1 ... Mod5) that carries one of `keysyms`, or `fallback`.
std::uint16_t modifierMaskOf(xcb_connection_t* connection, std::initializer_list<std::uint32_t> keysyms,
                             std::uint16_t fallback) {
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!reply || symbols == nullptr) {
        if (symbols != nullptr) xcb_key_symbols_free(symbols);
        return fallback;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    std::uint16_t found = 0;
    for (int modifier = 0; modifier < 8 && found == 0; ++modifier) {
        for (int i = 0; i < perModifier && found == 0; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == 0) continue;
            for (int column = 0; column < 4 && found == 0; ++column) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, code, column);
                for (const std::uint32_t wanted : keysyms)
                    if (sym == wanted) found = static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    xcb_key_symbols_free(symbols);
    return found != 0 ? found : fallback;
}

} // namespace

GlobalShortcutsX11::GlobalShortcutsX11() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    connection_ = x11->connection();
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem > 0; xcb_screen_next(&it))
        roots_.push_back(it.data->root);
    numLockMask_ = modifierMaskOf(connection_, {kNumLock}, XCB_MOD_MASK_2);
    altMask_ = modifierMaskOf(connection_, {kAltL, kAltR}, XCB_MOD_MASK_1);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalShortcutsX11::~GlobalShortcutsX11() {
    if (connection_ == nullptr) return;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab& grab : grabs_) ungrab(grab, static_cast<std::uint16_t>(lockVariants().size()));
    xcb_flush(connection_);
}

std::vector<std::uint16_t> GlobalShortcutsX11::lockVariants() const {
    // A grab matches its modifier set exactly; NumLock and CapsLock must not hide the shortcut.
    return {0, numLockMask_, XCB_MOD_MASK_LOCK, static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK)};
}

void GlobalShortcutsX11::ungrab(const Grab& grab, std::uint16_t variants) const {
    const auto locks = lockVariants();
    for (const std::uint32_t root : roots_)
        for (std::uint16_t i = 0; i < variants && i < locks.size(); ++i)
            xcb_ungrab_key(connection_, grab.keycode, root, static_cast<std::uint16_t>(grab.modifiers | locks[i]));
}

std::optional<std::string> GlobalShortcutsX11::add(const Combination& combination, Handler handler) {
    const std::string name = describe(combination);
    if (connection_ == nullptr) return name + " needs an X11 display";
    Grab grab;
    grab.keycode = keycodeOf(combination.key);
    grab.handler = std::move(handler);
    if ((combination.modifiers & static_cast<unsigned>(Modifier::Control)) != 0) grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if ((combination.modifiers & static_cast<unsigned>(Modifier::Alt)) != 0) grab.modifiers |= altMask_;
    if ((combination.modifiers & static_cast<unsigned>(Modifier::Shift)) != 0) grab.modifiers |= XCB_MOD_MASK_SHIFT;

    const auto locks = lockVariants();
    std::uint16_t granted = 0;
    for (const std::uint16_t lock : locks) {
        std::optional<std::string> failure;
        for (const std::uint32_t root : roots_) {
            // Not owner_events: the keys come to the root window even while our popover has the focus.
            const auto cookie =
                xcb_grab_key_checked(connection_, 0, root, static_cast<std::uint16_t>(grab.modifiers | lock),
                                     grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                failure = error->error_code == XCB_ACCESS
                              ? name + " is already taken by another program"
                              : name + " was refused by the X server (error " + std::to_string(error->error_code) + ")";
                std::free(error);
                break;
            }
        }
        if (failure) {
            // Also the variants already granted: a half-registered shortcut would work only with NumLock on.
            ungrab(grab, static_cast<std::uint16_t>(granted + 1));
            xcb_flush(connection_);
            return failure;
        }
        ++granted;
    }
    grabs_.push_back(std::move(grab));
    return std::nullopt;
}

bool GlobalShortcutsX11::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const auto held = static_cast<std::uint16_t>(key->state & kModifierBits & ~(numLockMask_ | XCB_MOD_MASK_LOCK));
    for (Grab& grab : grabs_) {
        if (grab.keycode != key->detail) continue;
        if (type == XCB_KEY_PRESS) {
            if (held != grab.modifiers) continue;
            // A held key repeats its press, after a release of the same instant unless the
            // server reports repeats as presses alone; either way the shortcut went down once.
            const bool repeat = grab.down || (grab.released && key->time == grab.releasedAt);
            grab.down = true;
            grab.released = false;
            if (repeat) return true;
            const Handler handler = grab.handler; // a handler may register more shortcuts
            if (handler) handler(Transition::Down);
            return true;
        }
        // Tools and users let go of the modifiers first, so a release is known by its key alone.
        if (!grab.down) continue;
        grab.down = false;
        grab.released = true;
        grab.releasedAt = key->time;
        const Handler handler = grab.handler;
        if (handler) handler(Transition::Up);
        return true;
    }
    return false;
}

} // namespace wrenfold
