// The day view's models with 2,500 entries on the shown day (10,000 over the four days in
// view): building the rows from a new snapshot, and a minute's tick with a timer running.
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/day/FakeDayStore.h"
#include "tests/ui/entry/FakeEntryStore.h"
#include "ui/day/DayViewModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

constexpr std::int64_t kNow = 1'772'618'400'000; // 2026-03-04 11:00 in Copenhagen
constexpr std::int64_t kMinute = 60'000;
constexpr int kPerDay = 2'500;
const char* const kDays[] = {"2026-03-01", "2026-03-02", "2026-03-03", "2026-03-04"};

std::vector<TimeEntry> fourDays() {
    std::vector<TimeEntry> entries;
    for (int day = 0; day < 4; ++day) {
        for (int i = 0; i < kPerDay; ++i) {
            const int n = day * kPerDay + i;
            auto entry = test::sampleEntry("0190a1b2-c3d4-7e5f-8a9b-" + std::to_string(100'000'000'000 + n), kDays[day],
                                           300 + n % 3600);
            entry.taskId = n % 2 ? "t1" : "t2";
            entry.createdAt = 1'772'000'000'000 + n;
            if (n % 5 == 0) entry.lockedReason = "approved";
            entries.push_back(entry);
        }
    }
    entries.back().timerStartedAt = kNow - 30 * kMinute;
    entries.back().lockedReason.reset();
    return entries;
}

struct Day {
    test::FakeDayStore store{kNow};
    test::FakeShellBridge bridge;
    ShellApi shell{bridge};
    Day() { store.putAll(fourDays()); }
};

void BM_DayRowsBuild(benchmark::State& state) {
    Day day;
    for (auto _ : state) {
        auto view = std::make_unique<ui::DayViewModel>(day.store, day.shell);
        benchmark::DoNotOptimize(view->rows());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kPerDay;
}
BENCHMARK(BM_DayRowsBuild)->Unit(benchmark::kMillisecond);

void BM_DayMinuteTick(benchmark::State& state) {
    Day day;
    ui::DayViewModel view(day.store, day.shell);
    std::int64_t now = kNow;
    for (auto _ : state) {
        now += kMinute;
        day.store.setNow(now);
    }
    state.counters["rows"] = kPerDay;
}
BENCHMARK(BM_DayMinuteTick)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wrenfold
