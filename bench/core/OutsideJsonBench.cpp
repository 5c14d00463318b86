// Reading the store's cache at start-up: one object of 10,000 entries keyed by id, and the same
// entries as an array, through the depth-limited reader and through the plain parser.
#include "core/OutsideJson.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds the same 10,000 entries in either shape, so that two runs differ only in the container
// around them.
std::string cacheText(bool keyed) {
    nlohmann::json entries = keyed ? nlohmann::json::object() : nlohmann::json::array();
    for (int i = 0; i < 10'000; ++i) {
        // The number keeps twelve digits for every i, up to 100000009999, so all ids have equal
        // length and none repeats; a repeated id would overwrite an entry in the keyed shape.
        nlohmann::json entry = {{"id", "0190a1b2-c3d4-7e5f-8a9b-" + std::to_string(100'000'000'000 + i)},
                                {"notes", "Worked on item " + std::to_string(i)},
                                {"accumulatedSeconds", 300 + i},
                                {"timerStartedAt", nullptr},
                                {"spentDate", "2026-03-04"},
                                {"version", 1}};
        if (keyed) {
            entries[entry["id"].get<std::string>()] = entry;
        } else {
            entries.push_back(entry);
        }
    }
    // A braced pair that starts with a string becomes an object member, so the text has the form
    // {"entries": ...}.
    return nlohmann::json{{"entries", entries}}.dump();
}

void BM_readOutsideJson(benchmark::State& state) {
    // Made before the loop, so building the text is not timed.
    const std::string text = cacheText(state.range(0) == 1);
    for (auto _ : state) benchmark::DoNotOptimize(wrenfold::readOutsideJson(text));
    state.SetLabel(state.range(0) == 1 ? "10,000 entries keyed by id" : "10,000 entries in an array");
}
BENCHMARK(BM_readOutsideJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Takes the same text and arguments as the benchmark above, so subtracting the figures gives the
// extra cost of readOutsideJson.
void BM_plainParse(benchmark::State& state) {
    const std::string text = cacheText(state.range(0) == 1);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetLabel(state.range(0) == 1 ? "10,000 entries keyed by id" : "10,000 entries in an array");
}
BENCHMARK(BM_plainParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
