#include "core/CalendarDay.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// 2024-03-05T22:30:00Z, stepped by 37 minutes so that days and offsets change along the way.
constexpr std::int64_t kStart = 1'709'677'800'000;
constexpr std::int64_t kStep = 37 * 60'000;

// The common case: one profile zone, asked again and again (replays, the minute ticker).
void BM_dateInZone(benchmark::State& state) {
    std::int64_t at = kStart;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wrenfold::dateInZone(at, "Europe/Copenhagen"));
        at += kStep;
    }
    state.SetLabel("one zone, per call");
}
BENCHMARK(BM_dateInZone);

// Beyond 2037, where the zone file's own transitions end and its footer rule takes over.
void BM_dateInZone_after2037(benchmark::State& state) {
    std::int64_t at = 2'531'955'600'000; // 2050-03-27T01:00Z
    for (auto _ : state) {
        benchmark::DoNotOptimize(wrenfold::dateInZone(at, "America/New_York"));
        at += kStep;
    }
    state.SetLabel("year 2050, per call");
}
BENCHMARK(BM_dateInZone_after2037);

// Zones taking turns: entries made in several zones.
void BM_dateInZone_mixedZones(benchmark::State& state) {
    constexpr std::array<std::string_view, 4> kZones{"America/Mexico_City", "Africa/Cairo", "Pacific/Auckland", "UTC"};
    std::int64_t at = kStart;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wrenfold::dateInZone(at, kZones[i++ % kZones.size()]));
        at += kStep;
    }
    state.SetLabel("four zones in turn, per call");
}
BENCHMARK(BM_dateInZone_mixedZones);

void BM_addDays(benchmark::State& state) {
    std::int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wrenfold::addDays("2024-02-28", n++ % 800 - 400));
    }
}
BENCHMARK(BM_addDays);

} // namespace
