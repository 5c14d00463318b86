// The local service over real loopback HTTP: requests per second and the 99th percentile of the
// answer time for a signed-in GET and for POST /api/v1/commands, with 1, 8, 32 and 50 clients that
// each keep one connection alive. Counters: req_per_s, p50_ms, p99_ms.
// Then 2,000 change streams held open at once: the process's memory growth and how a signed-in
// GET (one client) is answered meanwhile. Counters: greeted and still-open streams, open_ms,
// rss_growth_mb, rss_per_stream_kb and the GET's req_per_s, p50_ms, p99_ms.
#include "bench/devserver/OpenStreams.h"
#include "devserver/Accounts.h"
#include "devserver/DemoSeed.h"
#include "devserver/DevServer.h"
#include "devserver/HttpAnswers.h"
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

// A service of its own, so that the streams neither count against nor outlive the other one.
void BM_HeldStreamsAndSignedInGet(benchmark::State& state) {
    const auto streams = static_cast<std::size_t>(state.range(0));
    // Both ends of every stream live in this process, and the service and the measuring
    // clients need some more.
    if (!allowOpenFiles(static_cast<rlim_t>(2 * streams + 512))) {
        state.SkipWithError("too few open files allowed (ulimit -Hn) for the streams");
        return;
    }
    // A token holds four streams at most; opening a fifth closes its oldest.
    constexpr std::size_t kPerToken = StreamHub::kMaxStreamsPerSession;
    DevServerOptions options;
    options.port = 0;
    options.seed = "demo";
    options.maxStreams = std::max(options.maxStreams, streams + 100);
    for (auto _ : state) {
        DevServer server(options);
        if (!server.start().ok) {
            std::abort();
        }
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < streams; ++i) {
            tokens.push_back(i % kPerToken == 0 ? issueToken(server.database(), "user-demo") : tokens.back());
        }
        const std::string getToken = issueToken(server.database(), "user-demo");

        bench::OpenStreams open;
        const long before = bench::residentKb();
        const auto began = Clock::now();
        const std::size_t greeted = open.open(server.port(), tokens, 50);
        const std::chrono::duration<double, std::milli> opening = Clock::now() - began;
        const long after = bench::residentKb();

        report(state, measure(server.port(), getToken, 1, Request::Bootstrap));
        state.counters["greeted"] = static_cast<double>(greeted);
        state.counters["streams"] = static_cast<double>(server.hub().listenerCount());
        state.counters["open_ms"] = opening.count();
        state.counters["rss_growth_mb"] = static_cast<double>(after - before) / 1024.0;
        state.counters["rss_per_stream_kb"] = static_cast<double>(after - before) / static_cast<double>(streams);
        // Clients gone first: with 2,000 of them still connected, stop() takes seconds.
        open.closeAll();
        server.stop();
    }
}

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
BENCHMARK(BM_HeldStreamsAndSignedInGet)
    ->ArgName("streams")
    ->Arg(2000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
