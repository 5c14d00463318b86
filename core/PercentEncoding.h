#pragma once

#include <string>
#include <string_view>

namespace wrenfold {

// Percent-encodes every byte but the unreserved A-Z a-z 0-9 - . _ ~, so the text stays one query
// value or one path segment.
[[nodiscard]] std::string percentEncode(std::string_view text);

} // namespace wrenfold
