#pragma once

#include <cstddef>

namespace wrenfold::devserver {

// Most header fields, and most bytes of them, that one request may carry.
inline constexpr std::size_t kMaxHeaderFields = 100;
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;

// Whether the request that this thread read last was refused for its headers; asking clears it.
// The HTTP library answers such a request 400 itself; the error handler makes it 431.
[[nodiscard]] bool takeHeaderLimitExceeded();

} // namespace wrenfold::devserver
