#pragma once

#include <string>
#include <string_view>

namespace wrenfold {

// The XDG autostart desktop entry that starts `executablePath` (absolute, links resolved)
// at login under the name `name`. The path is quoted and escaped, so any file name runs as
// itself and adds no other keys or arguments.
[[nodiscard]] std::string autostartEntry(std::string_view name, std::string_view executablePath);

} // namespace wrenfold
