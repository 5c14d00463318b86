#pragma once

#include <cstddef>

namespace wrenfold::devserver {

// Most connections one peer address may hold at once. Past it, a new connection from that peer
// is answered 503 (https: closed) at once instead of taking a thread: one client opening
// thousands of connections would otherwise leave every other waiting. Process-wide: the last
// server started sets it.
void setConnectionsPerPeer(std::size_t most);

// Connections open now from `address` (as the system writes it, "127.0.0.1").
[[nodiscard]] std::size_t connectionsFrom(const char* address);

} // namespace wrenfold::devserver
