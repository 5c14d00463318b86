#pragma once

#include <string>
#include <vector>

namespace wrenfold::devserver {

struct DevServerOptions {
    int port = 8787;         // 0 lets the system choose; the chosen port is printed first
    std::string dataFile;    // empty: in memory
    std::string seed;        // "demo" or empty
    std::string releasesDir; // update releases; empty: no update is ever offered
    std::string tlsCert;     // both set: serve https
    std::string tlsKey;
    bool devAdmin = false;   // fault injection and remote edits for tests
    int keepAliveMs = 15000; // comment lines on idle streams
    // From a request's first byte to the end of its headers, at most; slower clients are cut off.
    int headerDeadlineMs = 10000;
    std::size_t threads = 64; // started at once; more start while every one is busy
    // Change streams open at once, at most. Each holds a thread while it lasts; the threads
    // beyond them stay for other requests.
    std::size_t maxStreams = 4000;
    // For one user across all their sessions: a user signing in again and again cannot take
    // the streams of everyone else. Past it, the user's oldest stream is closed.
    std::size_t maxStreamsPerUser = 32;
    // Connections one peer address may hold open at once, streams included.
    std::size_t maxConnectionsPerPeer = 512;
    // Threads started beyond `threads` for a burst end after this long without work.
    int idleThreadMs = 30000;
};

struct ParsedOptions {
    bool ok = false;
    bool help = false;
    std::string error;
    DevServerOptions options;
};

[[nodiscard]] ParsedOptions parseDevServerOptions(const std::vector<std::string>& args);
[[nodiscard]] std::string devServerUsage();

} // namespace wrenfold::devserver
