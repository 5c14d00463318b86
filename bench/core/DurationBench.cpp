/*
 * Times duration parsing over a fixed set of typed strings taken in turn, and formatting of a
 * steadily growing number of seconds, once for each format registered as an argument.
 */
#include "core/Duration.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace {

using wrenfold::DurationFormat;

constexpr std::array<std::string_view, 8> kTyped{"1:30",   "2",      "90",      "1,5", "2 hours 15 minutes",
                                                 "1h 30m", "45 min", "nonsense"};

void BM_parseDuration(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wrenfold::parseDuration(kTyped[i++ % kTyped.size()]));
    }
    state.SetLabel("mixed typed forms");
}
BENCHMARK(BM_parseDuration);

void BM_formatDuration(benchmark::State& state) {
    const auto format = static_cast<DurationFormat>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wrenfold::formatDuration(seconds, format));
        // The half second makes every other input fractional: 0, 61.5, 123, 184.5 and so on.
        seconds += 61.5;
    }
    state.SetLabel(format == DurationFormat::Decimal ? "decimal" : "hh_mm");
}
// Arguments are integers, so each format is cast here and cast back inside the benchmark.
BENCHMARK(BM_formatDuration)
    ->Arg(static_cast<int>(DurationFormat::HoursMinutes))
    ->Arg(static_cast<int>(DurationFormat::Decimal));

} // namespace
