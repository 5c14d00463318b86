// The local service over real loopback HTTP: requests per second and the 99th percentile of the
// answer time for a signed-in GET and for POST /api/v1/commands, with 1, 8 and 32 clients that
// each keep one connection alive. Counters: req_per_s, p50_ms, p99_ms.
#include "devserver/DemoSeed.h"
#include "devserver/DevServer.h"
#include "devserver/HttpAnswers.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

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

void run(benchmark::State& state, Request request) {
    Service& s = service();
    const int clients = static_cast<int>(state.range(0));
    static std::atomic<long> round{0};
    const long thisRound = round++;
    for (auto _ : state) {
        std::atomic<bool> measuring{false};
        std::atomic<bool> stop{false};
        std::atomic<long> failures{0};
        std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", s.port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                client.set_bearer_token_auth(s.token.c_str());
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
            return all.empty() ? 0.0
                               : all[std::min(all.size() - 1,
                                              static_cast<std::size_t>(share * static_cast<double>(all.size())))];
        };
        state.counters["req_per_s"] = static_cast<double>(all.size()) / elapsed.count();
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["failed"] = static_cast<double>(failures.load());
    }
}

void BM_SignedInGetBootstrap(benchmark::State& state) { run(state, Request::Bootstrap); }
void BM_PostCommand(benchmark::State& state) { run(state, Request::Command); }

BENCHMARK(BM_SignedInGetBootstrap)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostCommand)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
