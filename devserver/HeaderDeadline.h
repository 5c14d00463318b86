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

// The connection ends once the answer now being made is sent: what follows on it (the rest of a
// body left unread, or of a head cut short) is not a request.
void closeAfterThisAnswer();

// Whether the line about to be read on this thread is a request line (the first read after a
// request begins); asking ends its turn.
[[nodiscard]] bool takeRequestLineTurn();

// A connection starts on this thread: nothing the last one left applies to it.
void beginConnection();

} // namespace wrenfold::devserver
