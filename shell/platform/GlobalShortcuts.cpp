#include "shell/platform/GlobalShortcuts.h"

namespace wrenfold {

std::string describe(const GlobalShortcuts::Combination& combination) {
    std::string text;
    const auto has = [&](GlobalShortcuts::Modifier m) {
        return (combination.modifiers & static_cast<unsigned>(m)) != 0;
    };
    if (has(GlobalShortcuts::Modifier::Control)) text += "Control-";
    if (has(GlobalShortcuts::Modifier::Alt)) text += "Alt-";
    if (has(GlobalShortcuts::Modifier::Shift)) text += "Shift-";
    text += combination.key == GlobalShortcuts::Key::Space ? "Space" : "S";
    return text;
}

} // namespace wrenfold
