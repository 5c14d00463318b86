#pragma once

#include <chrono>

namespace wrenfold::devserver {

// How long a client has, from the first byte of a request, to finish its request line and
// headers. The HTTP library only limits each single read, so a client sending a byte every
// half second would hold a connection thread for ever. Process-wide: the last server started
// sets it.
void setHeaderDeadline(std::chrono::milliseconds deadline);

// The request's headers are in: reading its body is not timed by the deadline.
void endHeaderDeadline();

} // namespace wrenfold::devserver
