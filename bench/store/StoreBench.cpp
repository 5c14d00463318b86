// Dispatch until the snapshot is published and persisted, with 10,000 confirmed entries and 499
// queued commands; and the rebuild of the visible state alone.
#include "sync/store/WorkspaceStore.h"
#include "tests/support/FakeRuntime.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace wrenfold {
namespace {

constexpr int kConfirmed = 10'000;
// One short of 500, so the dispatch being timed adds the 500th command.
constexpr int kQueued = 499;

TimeEntry benchEntry(int i) {
    TimeEntry entry;
    entry.id = "0190a1b2-c3d4-7e5f-8a9b-" + std::to_string(100'000'000'000 + i);
    entry.workspaceId = "workspace-0001";
    entry.userId = "user-0001";
    entry.projectId = "project-" + std::to_string(i % 40);
    entry.taskId = "task-" + std::to_string(i % 12);
    entry.notes = "Worked on item " + std::to_string(i);
    // Days run from 01 to 28 and are padded to two digits: i = 8 gives "09", i = 9 gives "10".
    entry.spentDate = "2026-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
    entry.accumulatedSeconds = 1800 + i % 3600;
    entry.version = 1 + i % 5;
    // Starts at 2026-01-01T00:00Z, with entries one millisecond apart.
    entry.createdAt = 1'767'225'600'000 + i;
    entry.updatedAt = entry.createdAt;
    entry.timezone = "Europe/Copenhagen";
    return entry;
}

// A started store with the entries confirmed and the outbox filled with mixed commands, all
// held back by a first command that the service has not answered.
struct Loaded {
    // Declared before the store and so destroyed after it, because the store is handed pointers to
    // this runtime's storage and platform.
    test::FakeRuntime rt;
    std::unique_ptr<WorkspaceStore> store;
    std::vector<TimeEntry> entries;

    Loaded() {
        WorkspaceStoreConfig config;
        config.api.baseUrl = "https://bench.test";
        config.api.timeZone = [] { return std::string("UTC"); };
        config.storageKey = "https://bench.test|user-0001";
        store = std::make_unique<WorkspaceStore>(
            StorePorts{rt.http, rt.scheduler, rt.random, &rt.storage, &rt.platform}, std::move(config));
        // Must come before the lookup below, which expects the bootstrap request to be pending
        // already.
        store->start();
        rt.http.findPending("GET", "/api/v1/bootstrap")
            ->replyJson(200, {{"user", {{"id", "user-0001"}}},
                              {"workspace", {{"id", "workspace-0001"}, {"role", "member"}}},
                              {"profile", {{"timezone", "Europe/Copenhagen"}}}});
        for (int i = 0; i < kConfirmed; ++i) entries.push_back(benchEntry(i));
        // The entries go in before any command, since the commands name them by id and the edits
        // quote their versions.
        store->merge(entries, true);
        for (int i = 0; i < kQueued; ++i) {
            // A stride of 7 gives each edit and restart an entry of its own; the highest index
            // used is 497 * 7 = 3479, well inside the 10,000.
            const auto& entry = entries[static_cast<std::size_t>(i * 7)];
            nlohmann::json command;
            switch (i % 4) {
            case 0:
                command = {{"type", "edit"},
                           {"entryId", entry.id},
                           {"expectedVersion", entry.version},
                           {"patch", {{"notes", "queued edit"}}}};
                break;
            case 1:
                command = {{"type", "restart"}, {"entryId", entry.id}};
                break;
            case 2:
                // Stops the entry that the previous step restarted: i = 6 stops entry 35, which i
                // = 5 had started again.
                command = {{"type", "stop"}, {"entryId", entries[static_cast<std::size_t>((i - 1) * 7)].id}};
                break;
            default:
                command = {{"type", "start"},    {"entryId", store->newId()}, {"projectId", "project-1"},
                           {"taskId", "task-1"}, {"notes", "started"},        {"billable", true}};
            }
            auto result = store->dispatch(command);
            // A refused command would leave the queue shorter than the figures claim, so the setup
            // gives up instead.
            if (!result.ok) throw std::runtime_error("setup dispatch refused: " + result.message);
        }
    }
};

void BM_DispatchPublishAndPersist(benchmark::State& state) {
    // Built on every call of this function, and the library may call it several times while it
    // settles on an iteration count; none of that setup is timed.
    Loaded loaded;
    // The last entry, which no queued command touches.
    const std::string id = loaded.entries[9'999].id;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round edits the same entry, so the expected version is read afresh from the
        // published snapshot instead of being kept from the setup.
        const nlohmann::json edit = {{"type", "edit"},
                                     {"entryId", id},
                                     {"expectedVersion", loaded.store->getSnapshot()->entries->find(id)->version},
                                     {"patch", {{"notes", "benchmarked"}}}};
        state.ResumeTiming();
        auto result = loaded.store->dispatch(edit);
        // Read while the clock runs, so fetching the published snapshot counts towards the figure.
        benchmark::DoNotOptimize(loaded.store->getSnapshot());
        state.PauseTiming();
        if (!result.ok) state.SkipWithError(result.message.c_str());
        // Back to 499 queued: the service accepts the oldest command.
        loaded.rt.http.findPending("POST", "/api/v1/commands")->replyJson(200, {{"entries", nlohmann::json::array()}});
        // The timer has to be running again when the loop ends, because the library pauses it
        // there itself.
        state.ResumeTiming();
    }
    state.counters["confirmed"] = static_cast<double>(loaded.store->confirmed().size());
    // Read after the last reply, when the outbox is back to the size each dispatch started from.
    state.counters["queued_before"] = static_cast<double>(loaded.store->outbox().size());
}

void BM_VisibleStateRebuild(benchmark::State& state) {
    Loaded loaded;
    for (auto _ : state) {
        // Nothing is dispatched or answered between rounds, so each one works from the same
        // entries and queue.
        auto visible = loaded.store->visibleState();
        benchmark::DoNotOptimize(visible.size());
    }
    state.counters["queued"] = static_cast<double>(loaded.store->outbox().size());
}

} // namespace
} // namespace wrenfold

// At least two seconds of measuring, so that millisecond-long rounds are averaged over many
// iterations.
BENCHMARK(wrenfold::BM_DispatchPublishAndPersist)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(wrenfold::BM_VisibleStateRebuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
