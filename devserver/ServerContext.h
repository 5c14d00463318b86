#pragma once

#include "devserver/DevServerOptions.h"

#include <atomic>
#include <string>

namespace wrenfold::devserver {

class Database;
class StreamHub;
class FaultInjector;

// What every group of routes shares. Owned by DevServer; outlives all request threads.
struct ServerContext {
    Database& db;
    StreamHub& hub;
    FaultInjector& faults;
    const DevServerOptions& options;
    std::atomic<bool>& stopping;
    std::atomic<int>& port;
    bool tls = false;
};

} // namespace wrenfold::devserver
