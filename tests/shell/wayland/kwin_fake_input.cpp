// Presses keys through KWin's org_kde_kwin_fake_input, which a test compositor opens to every
// client (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1): as real input, it reaches the idle counters and
// the global shortcuts. `kwin-fake-input KEYCODE...` presses the Linux key codes in order and
// releases them in reverse (29 56 31: Control-Alt-S).
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ranges>
#include <vector>

namespace {

struct Found {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

void onGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        *static_cast<Found*>(data) = {name, version};
}
void onGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener kListener{onGlobal, onGlobalRemove};

constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kReleased = 0;

} // namespace

int main(int argc, char** argv) {
    std::vector<std::uint32_t> keys;
    for (int i = 1; i < argc; ++i) keys.push_back(static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    if (keys.empty()) {
        std::fprintf(stderr, "usage: %s KEYCODE...\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kwin-fake-input: no Wayland compositor\n");
        return 1;
    }
    Found found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &found);
    wl_display_roundtrip(display);
    if (found.name == 0 || found.version < 4) {
        std::fprintf(stderr, "kwin-fake-input: the compositor has no org_kde_kwin_fake_input version 4\n");
        return 1;
    }
    auto* input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, found.name, &org_kde_kwin_fake_input_interface, 4));
    org_kde_kwin_fake_input_authenticate(input, "wrenfold tests", "keys for the program under test");
    for (const auto key : keys) org_kde_kwin_fake_input_keyboard_key(input, key, kPressed);
    for (const auto key : std::ranges::reverse_view(keys)) org_kde_kwin_fake_input_keyboard_key(input, key, kReleased);
    const int done = wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return done < 0 ? 1 : 0;
}
