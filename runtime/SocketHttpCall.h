#pragma once

#include "ports/Http.h"

#include <chrono>
#include <memory>

namespace wrenfold {

// One GET over a socket of its own, read on the calling thread. QNetworkAccessManager reads
// every answer on a thread of its own and posts each piece to the caller's, so a change stream
// open for hours woke two threads for every keep-alive; this wakes only the caller's.
// HTTP/1.1 over TCP, or TLS with the system's trusted certificates for https; no cookies, no
// cache, no redirects followed. A connection silent for `silenceLimit` fails.
[[nodiscard]] std::unique_ptr<HttpCall> sendOverSocket(const HttpRequest& request, HttpHandlers handlers,
                                                       std::chrono::milliseconds silenceLimit);

} // namespace wrenfold
