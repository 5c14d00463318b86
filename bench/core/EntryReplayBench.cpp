// The store rebuilds its visible entries on every publication: a copy of the confirmed entries
// with every queued command replayed on top. These figures show what that costs at the limits.
#include "core/ApplyEntryCommand.h"
#include "core/Identifiers.h"

#include <benchmark/benchmark.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using namespace wrenfold;

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::size_t kConfirmed = 10'000;
constexpr std::size_t kQueued = 500;

std::string idFor(std::int64_t ms, std::uint64_t n) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    return newEntryId(ms, bytes);
}

CommandContext contextAt(std::int64_t now) {
    return CommandContext{
        now, "0190a1b2-user-7000-8000-000000000001", "0190a1b2-work-7000-8000-000000000001", "Europe/Copenhagen", {}};
}

// Ten thousand entries over a few months, the last one running.
EntryState confirmedEntries() {
    std::vector<TimeEntry> entries;
    entries.reserve(kConfirmed);
    for (std::size_t i = 0; i < kConfirmed; ++i) {
        TimeEntry e;
        const std::int64_t created = kNow - static_cast<std::int64_t>(kConfirmed - i) * 600'000;
        e.id = idFor(created, i);
        e.workspaceId = "0190a1b2-work-7000-8000-000000000001";
        e.userId = "0190a1b2-user-7000-8000-000000000001";
        e.projectId = "0190a1b2-proj-7000-8000-0000000000" + std::to_string(10 + i % 40);
        e.taskId = "0190a1b2-task-7000-8000-0000000000" + std::to_string(10 + i % 12);
        e.notes = "Worked on the quarterly report and the review notes";
        e.billable = i % 3 != 0;
        e.spentDate = "2023-" + std::string(i % 2 ? "10" : "11") + "-" + std::to_string(10 + i % 18);
        e.accumulatedSeconds = static_cast<double>(600 + i % 7200);
        e.version = 1 + static_cast<std::int64_t>(i % 5);
        e.createdAt = created;
        e.updatedAt = created;
        e.timezone = "Europe/Copenhagen";
        if (i + 1 == kConfirmed) {
            e.timerStartedAt = kNow - 30'000;
        }
        entries.push_back(std::move(e));
    }
    return EntryState(std::move(entries));
}

struct QueuedCommand {
    EntryCommand command;
    std::int64_t createdAt;
};

// 500 commands of every type, each valid when it was made (as the store only queues those).
std::vector<QueuedCommand> queuedCommands(const EntryState& confirmed) {
    std::vector<QueuedCommand> queue;
    EntryState state = confirmed;
    std::int64_t now = kNow;
    std::uint64_t serial = 1'000'000;
    std::size_t existing = 0;
    const auto push = [&](EntryCommand command) {
        now += 1'700;
        CommandResult result = applyEntryCommand(std::move(state), command, contextAt(now));
        if (!result.ok) {
            std::abort(); // the benchmark's queue must be what a store would have queued
        }
        state = std::move(result.state);
        queue.push_back({std::move(command), now});
    };
    while (queue.size() < kQueued) {
        const std::string started = idFor(now, serial++);
        StartCommand start;
        start.entryId = started;
        start.projectId = "0190a1b2-proj-7000-8000-000000000011";
        start.taskId = "0190a1b2-task-7000-8000-000000000011";
        start.notes = "Call";
        start.billable = true;
        push(start);
        EntryPatch notes;
        notes.notes = std::string("Call with the client");
        push(EditCommand{started, 1, notes});
        push(StopCommand{started});

        const std::string created = idFor(now, serial++);
        CreateCommand create;
        create.entryId = created;
        create.projectId = "0190a1b2-proj-7000-8000-000000000012";
        create.taskId = "0190a1b2-task-7000-8000-000000000012";
        create.notes = "Travel";
        create.spentDate = "2023-11-13";
        create.durationSeconds = 5400;
        push(create);
        EntryPatch duration;
        duration.durationSeconds = 3600.0;
        push(EditCommand{created, 1, duration});
        push(DeleteCommand{created, 2});
        push(RestoreCommand{created});

        const std::string old = std::string(confirmed.entries()[static_cast<std::ptrdiff_t>(existing)].id);
        existing += 97;
        const std::int64_t version = state.find(old)->version;
        push(RestartCommand{old});
        push(StopCommand{old});
        EntryPatch date;
        date.spentDate = std::string("2023-11-01");
        push(EditCommand{old, version + 2, date});
    }
    queue.resize(kQueued);
    return queue;
}

// Copy the confirmed entries, then move one state through the whole queue.
void BM_visibleState_500CommandsOver10000Entries(benchmark::State& bench) {
    const EntryState confirmed = confirmedEntries();
    const std::vector<QueuedCommand> queue = queuedCommands(confirmed);
    for (auto _ : bench) {
        EntryState state = confirmed;
        for (const QueuedCommand& item : queue) {
            CommandResult result = applyEntryCommand(std::move(state), item.command, contextAt(item.createdAt));
            state = std::move(result.state);
        }
        benchmark::DoNotOptimize(state);
    }
    bench.counters["commands"] = static_cast<double>(queue.size());
    bench.counters["entries"] = static_cast<double>(confirmed.size());
}
BENCHMARK(BM_visibleState_500CommandsOver10000Entries)->Unit(benchmark::kMillisecond);

// The replay without the copy of the confirmed entries.
void BM_replayOnly_500CommandsOver10000Entries(benchmark::State& bench) {
    const EntryState confirmed = confirmedEntries();
    const std::vector<QueuedCommand> queue = queuedCommands(confirmed);
    for (auto _ : bench) {
        bench.PauseTiming();
        EntryState state = confirmed;
        bench.ResumeTiming();
        for (const QueuedCommand& item : queue) {
            CommandResult result = applyEntryCommand(std::move(state), item.command, contextAt(item.createdAt));
            state = std::move(result.state);
        }
        benchmark::DoNotOptimize(state);
        bench.PauseTiming();
        state = EntryState();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_replayOnly_500CommandsOver10000Entries)->Unit(benchmark::kMillisecond);

void BM_copyState_10000Entries(benchmark::State& bench) {
    const EntryState confirmed = confirmedEntries();
    for (auto _ : bench) {
        EntryState copy = confirmed;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_copyState_10000Entries)->Unit(benchmark::kMicrosecond);

StartCommand benchStart() {
    StartCommand start;
    start.entryId = "0190a1b2-0000-7000-8000-00000000beef";
    start.projectId = "0190a1b2-proj-7000-8000-000000000011";
    start.taskId = "0190a1b2-task-7000-8000-000000000011";
    start.notes = "Call";
    start.billable = true;
    return start;
}

// A start on a moved 10,000-entry state (as in a replay): it stops the running entry and adds one.
// Each round then takes the new entry out and puts the running one back, which is included.
void BM_applyStart_movedState10000(benchmark::State& bench) {
    EntryState state = confirmedEntries();
    const std::shared_ptr<const TimeEntry> running = state.share(runningEntry(state)->id);
    const StartCommand start = benchStart();
    const CommandContext context = contextAt(kNow);
    for (auto _ : bench) {
        CommandResult result = applyEntryCommand(std::move(state), start, context);
        state = std::move(result.state);
        state.erase(start.entryId);
        state.put(running);
    }
}
BENCHMARK(BM_applyStart_movedState10000)->Unit(benchmark::kMicrosecond);

// A start on a copy of the 10,000-entry state, as a dispatch checks a command against what the
// user sees without giving that state up.
void BM_applyStart_copiedState10000(benchmark::State& bench) {
    const EntryState state = confirmedEntries();
    const StartCommand start = benchStart();
    const CommandContext context = contextAt(kNow);
    for (auto _ : bench) {
        CommandResult result = applyEntryCommand(state, start, context);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_applyStart_copiedState10000)->Unit(benchmark::kMicrosecond);

} // namespace
