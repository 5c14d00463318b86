#pragma once

#include <string>
#include <string_view>

namespace wrenfold {

// Decodes bytes as UTF-8 the way a lenient text decoder does: each invalid or truncated
// sequence becomes U+FFFD. Valid text comes back unchanged.
[[nodiscard]] std::string decodeUtf8Lenient(std::string_view bytes);
// True when `bytes` is valid UTF-8 throughout.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// Percent-encodes everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ), byte by byte, as a URI
// component (a query value or a path segment).
[[nodiscard]] std::string encodeUriComponent(std::string_view text);

} // namespace wrenfold
