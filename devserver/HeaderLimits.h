#pragma once

#include <cstddef>

namespace wrenfold::devserver {

// Most header fields, and most bytes of them, that one request may carry.
inline constexpr std::size_t kMaxHeaderFields = 100;
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;

// The longest request line read; the HTTP library answers a longer one 414 only once its end
// arrives, so a line that never ends held the connection until the read timed out.
inline constexpr std::size_t kMaxRequestLine = 8192;

enum class HeadRefusal { None, RequestLine, Headers };

// Whether the request that this thread read last was refused for its head; asking clears it.
// The HTTP library answers such a request 400 or 414 itself; the error handler makes it 431.
[[nodiscard]] HeadRefusal takeHeadRefusal();

} // namespace wrenfold::devserver
