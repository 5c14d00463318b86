#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wrenfold {

// Reads a chosen receipt: only a regular file (a link to one is fine), judged and measured by
// the opened descriptor rather than by its name, and never more than `limit` + 1 bytes, so a
// link to a device, a pipe or a file that grows cannot hold the event thread. None when it is
// not a regular file or cannot be read; more than `limit` bytes means too large.
[[nodiscard]] std::optional<std::string> readReceiptFile(const std::string& path, std::int64_t limit);

} // namespace wrenfold
