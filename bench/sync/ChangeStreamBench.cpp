// Change-stream throughput: 200-byte messages arriving in 1 KiB pieces.
#include "sync/ChangeStream.h"
#include "sync/EventStreamDecoder.h"
#include "tests/support/FakeHttp.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeSecureRandom.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace wrenfold;

constexpr std::size_t kMessageBytes = 200;
constexpr std::size_t kPieceBytes = 1024;
constexpr std::size_t kStreamBytes = 4 << 20;

// One message of exactly kMessageBytes on the wire, ending in its empty line.
std::string message(int n) {
    std::string head = "data: {\"type\":\"work_items\",\"workItemId\":\"w" + std::to_string(n) + "\",\"pad\":\"";
    std::string tail = "\"}\n\n";
    return head + std::string(kMessageBytes - head.size() - tail.size(), 'x') + tail;
}

std::vector<std::string> pieces() {
    std::string stream;
    for (int n = 0; stream.size() < kStreamBytes; ++n) stream += message(n);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < stream.size(); at += kPieceBytes) out.push_back(stream.substr(at, kPieceBytes));
    return out;
}

// Framing alone: cutting messages and extracting their data.
void BM_Framing200ByteMessages1KiBPieces(benchmark::State& state) {
    const auto input = pieces();
    std::size_t messages = 0;
    for (auto _ : state) {
        EventStreamDecoder decoder;
        for (const auto& piece : input) {
            decoder.append(piece);
            while (auto data = decoder.next()) {
                benchmark::DoNotOptimize(data->data());
                ++messages;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Framing200ByteMessages1KiBPieces)->Unit(benchmark::kMillisecond);

// The whole path: framing, JSON parsing and the event handler, through a ChangeStream.
void BM_ChangeStream200ByteMessages1KiBPieces(benchmark::State& state) {
    const auto input = pieces();
    std::size_t events = 0;
    for (auto _ : state) {
        test::FakeHttp http;
        test::FakeScheduler scheduler;
        test::FakeSecureRandom random;
        ApiClient api(http, scheduler, ApiConfig{"https://wrenfold.test", nullptr, [] { return std::string("UTC"); }});
        auto stream = openChangeStream(api, scheduler, random, "bench",
                                       {nullptr, [&](const nlohmann::json&) { ++events; }, nullptr});
        auto& exchange = http.last();
        exchange.head(200);
        for (const auto& piece : input) exchange.data(piece);
        stream->close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChangeStream200ByteMessages1KiBPieces)->Unit(benchmark::kMillisecond);

} // namespace
