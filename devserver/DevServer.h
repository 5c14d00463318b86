#pragma once

#include "devserver/DevServerOptions.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace wrenfold::devserver {

class Database;
class StreamHub;
class FaultInjector;
struct ServerContext;

struct [[nodiscard]] StartResult {
    bool ok = false;
    int port = 0;
    std::string error;
};

// The local stand-in for the hosted service, on 127.0.0.1. Tests run it in-process on port 0;
// the wrenfold-devserver program wraps it.
class DevServer {
public:
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Opens the data, seeds it when asked, binds and starts serving on a thread of its own.
    StartResult start();
    // Ends open streams and stalled requests at once, then stops serving. Safe to call twice.
    void stop();
    [[nodiscard]] int port() const { return port_.load(); }
    [[nodiscard]] Database& database() { return *db_; }
    [[nodiscard]] StreamHub& hub() { return *hub_; }
    [[nodiscard]] FaultInjector& faults() { return *faults_; }

private:
    void configure();
    bool waitUnlessStopping(int milliseconds);

    DevServerOptions options_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<StreamHub> hub_;
    std::unique_ptr<FaultInjector> faults_;
    std::unique_ptr<ServerContext> ctx_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> port_{0};
    int listenSocket_ = -1;
    std::mutex stopMutex_;
    std::condition_variable stopped_;
};

} // namespace wrenfold::devserver
