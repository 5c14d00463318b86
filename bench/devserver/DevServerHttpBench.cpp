// The local service over real loopback HTTP: requests per second and the 99th percentile of the
// answer time for a signed-in GET and for POST /api/v1/commands, with 1, 8, 32 and 50 clients that
// each keep one connection alive. Counters: req_per_s, p50_ms, p99_ms.
// Then the same two with 1, 8 and 32 clients while 2,000 change streams of 500 users are held
// open, with the process's memory growth for them. Further counters: greeted and still-open
// streams, open_ms, rss_growth_mb, rss_per_stream_kb.
#include "bench/devserver/OpenStreams.h"
#include "devserver/Accounts.h"
#include "devserver/DemoSeed.h"
#include "devserver/DevServer.h"
#include "devserver/HttpAnswers.h"
#include "devserver/Sqlite.h"
#include "devserver/StreamHub.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wrenfold::devserver;
using Clock = std::chrono::steady_clock;

constexpr auto kRunFor = std::chrono::milliseconds(1500);
constexpr auto kWarmUp = std::chrono::milliseconds(200);

struct Service {
    std::unique_ptr<DevServer> server;
    int port = 0;
    std::string token;
};

Service& service() {
    static Service s = [] {
        DevServerOptions options;
        options.port = 0;
        options.seed = "demo";
        Service started;
        started.server = std::make_unique<DevServer>(options);
        const StartResult result = started.server->start();
        if (!result.ok) {
            std::abort();
        }
        started.port = result.port;
        httplib::Client client("127.0.0.1", started.port);
        auto answer = client.Post("/api/auth/sign-in/email?twoFactor=token",
                                  Json{{"email", kDemoEmail}, {"password", kDemoPassword}}.dump(), "application/json");
        if (!answer || answer->status != 200) {
            std::abort();
        }
        started.token = answer->get_header_value("set-auth-token");
        return started;
    }();
    return s;
}

enum class Request { Bootstrap, Command };

// Sends one request on the client's kept-alive connection; answers whether it succeeded.
bool send(httplib::Client& client, Request request, int clientIndex, long n) {
    if (request == Request::Bootstrap) {
        auto answer = client.Get("/api/v1/bootstrap");
        return answer && answer->status == 200;
    }
    const std::string id = "bench-" + std::to_string(clientIndex) + "-" + std::to_string(n);
    const Json body = {{"commandId", "cmd-" + id},
                       {"command",
                        {{"type", "create"},
                         {"entryId", id},
                         {"projectId", "proj-website"},
                         {"taskId", "task-dev"},
                         {"notes", "Benchmark"},
                         {"billable", true},
                         {"spentDate", "2026-03-03"},
                         {"durationSeconds", 60}}}};
    auto answer = client.Post("/api/v1/commands", body.dump(), "application/json");
    return answer && answer->status == 200;
}

struct Figures {
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    long failures = 0;
};

// `clients` threads, each on its own kept-alive connection, for kRunFor after kWarmUp.
Figures measure(int port, const std::string& token, int clients, Request request) {
    static std::atomic<long> round{0};
    const long thisRound = round++;
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_bearer_token_auth(token);
            long n = 0;
            while (!stop) {
                const auto start = Clock::now();
                const bool ok = send(client, request, static_cast<int>(thisRound * 1000 + c), n++);
                const std::chrono::duration<double, std::milli> took = Clock::now() - start;
                if (measuring) {
                    latencies[static_cast<std::size_t>(c)].push_back(took.count());
                    failures += ok ? 0 : 1;
                }
            }
        });
    }
    std::this_thread::sleep_for(kWarmUp);
    measuring = true;
    const auto began = Clock::now();
    std::this_thread::sleep_for(kRunFor);
    measuring = false;
    const std::chrono::duration<double> elapsed = Clock::now() - began;
    stop = true;
    for (auto& thread : threads) {
        thread.join();
    }
    std::vector<double> all;
    for (const auto& own : latencies) {
        all.insert(all.end(), own.begin(), own.end());
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double share) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(share * static_cast<double>(all.size())))];
    };
    return {static_cast<double>(all.size()) / elapsed.count(), at(0.50), at(0.99), failures.load()};
}

void report(benchmark::State& state, const Figures& figures) {
    state.counters["req_per_s"] = figures.requestsPerSecond;
    state.counters["p50_ms"] = figures.p50Ms;
    state.counters["p99_ms"] = figures.p99Ms;
    state.counters["failed"] = static_cast<double>(figures.failures);
}

void run(benchmark::State& state, Request request) {
    Service& s = service();
    for (auto _ : state) {
        report(state, measure(s.port, s.token, static_cast<int>(state.range(0)), request));
    }
}

void BM_SignedInGetBootstrap(benchmark::State& state) { run(state, Request::Bootstrap); }
void BM_PostCommand(benchmark::State& state) { run(state, Request::Command); }

// Raises this process's soft limit on open files towards `needed`, as far as the hard limit
// allows (many systems start programs at 1,024); whether `needed` is now allowed.
bool allowOpenFiles(rlim_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= needed) return true;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed;
}

// A service of its own, so that the streams neither count against nor outlive the other one:
// `kHeldStreams` change streams held open by many users, four on each of their sessions, the
// measured user among them; opened once, for every figure measured while they are held.
constexpr std::size_t kHeldStreams = 2000;

struct HeldStreams {
    std::unique_ptr<DevServer> server;
    bench::OpenStreams open; // closed before the server stops: with 2,000 clients still connected, stop() takes seconds
    std::string token;
    std::size_t greeted = 0;
    double openMs = 0;
    double rssGrowthMb = 0;
    bool ok = false;

    HeldStreams() = default;
    HeldStreams(const HeldStreams&) = delete;
    HeldStreams& operator=(const HeldStreams&) = delete;
    ~HeldStreams() {
        open.closeAll();
        if (server) server->stop();
    }
};

// Users besides the seeded ones, members of the demo workspace.
void addUsers(Database& db, std::size_t count) {
    auto lock = db.lock();
    Statement user(db, "INSERT INTO users (id, email, name, email_verified, sso_required, timezone, "
                       "current_workspace_id, workspace_pinned) VALUES (?, ?, ?, 1, 0, 'Europe/Berlin', "
                       "'ws-northwind', 0)");
    Statement member(db, "INSERT INTO memberships (workspace_id, user_id, role, position) "
                         "VALUES ('ws-northwind', ?, 'member', 0)");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = "user-bench-" + std::to_string(i);
        user.bind(1, id).bind(2, id + "@wrenfold.test").bind(3, "Bench " + std::to_string(i)).run();
        user.reset();
        member.bind(1, id).run();
        member.reset();
    }
}

bool openHeldStreams(HeldStreams& h) {
    // Both ends of every stream live in this process, and the service and the measuring
    // clients need some more.
    if (!allowOpenFiles(static_cast<rlim_t>(2 * kHeldStreams + 512))) {
        return false;
    }
    DevServerOptions options;
    options.port = 0;
    options.seed = "demo";
    options.maxStreams = std::max(options.maxStreams, kHeldStreams + 100);
    // Every client here is one peer, 127.0.0.1.
    options.maxConnectionsPerPeer = kHeldStreams + 512;
    h.server = std::make_unique<DevServer>(options);
    if (!h.server->start().ok) {
        std::abort();
    }
    constexpr std::size_t kPerToken = StreamHub::kMaxStreamsPerSession;
    addUsers(h.server->database(), kHeldStreams / kPerToken);
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < kHeldStreams; ++i) {
        if (i % kPerToken == 0) {
            // The measured user holds the first four, on a session of their own.
            const std::string user = i == 0 ? "user-demo" : "user-bench-" + std::to_string(i / kPerToken);
            tokens.push_back(issueToken(h.server->database(), user));
        } else {
            tokens.push_back(tokens.back());
        }
    }
    h.token = issueToken(h.server->database(), "user-demo");
    const long before = bench::residentKb();
    const auto began = Clock::now();
    h.greeted = h.open.open(h.server->port(), tokens, 50);
    const std::chrono::duration<double, std::milli> opening = Clock::now() - began;
    h.openMs = opening.count();
    h.rssGrowthMb = static_cast<double>(bench::residentKb() - before) / 1024.0;
    h.ok = true;
    return true;
}

HeldStreams& heldStreams() {
    static HeldStreams held;
    static const bool opened = openHeldStreams(held);
    (void)opened;
    return held;
}

void runWithHeldStreams(benchmark::State& state, Request request) {
    HeldStreams& held = heldStreams();
    if (!held.ok) {
        state.SkipWithError("too few open files allowed (ulimit -Hn) for the streams");
        return;
    }
    for (auto _ : state) {
        report(state, measure(held.server->port(), held.token, static_cast<int>(state.range(0)), request));
        state.counters["greeted"] = static_cast<double>(held.greeted);
        state.counters["streams"] = static_cast<double>(held.server->hub().listenerCount());
        state.counters["open_ms"] = held.openMs;
        state.counters["rss_growth_mb"] = held.rssGrowthMb;
        state.counters["rss_per_stream_kb"] = held.rssGrowthMb * 1024.0 / static_cast<double>(kHeldStreams);
    }
}

void BM_HeldStreamsGetBootstrap(benchmark::State& state) { runWithHeldStreams(state, Request::Bootstrap); }
void BM_HeldStreamsPostCommand(benchmark::State& state) { runWithHeldStreams(state, Request::Command); }

BENCHMARK(BM_SignedInGetBootstrap)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(50)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCommand)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(50)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldStreamsGetBootstrap)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldStreamsPostCommand)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
