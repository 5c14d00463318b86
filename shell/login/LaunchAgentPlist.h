#pragma once

#include <string>
#include <string_view>

namespace wrenfold {

// The launch agent that starts the program at login on macOS: a property list that runs
// `executablePath` (absolute, links resolved) with no arguments, labelled `label`. The text is
// fixed to the byte, without a final line break.
[[nodiscard]] std::string launchAgentPlist(std::string_view label, std::string_view executablePath);

// `text` with the characters that would end an XML text node escaped.
[[nodiscard]] std::string escapeXmlText(std::string_view text);

} // namespace wrenfold
