// The store against the local service on loopback, through the Qt adapters, in real time.
#include "core/CalendarDay.h"
#include "devserver/DevServer.h"
#include "devserver/FaultInjector.h"
#include "runtime/QtHttp.h"
#include "runtime/QtPlatformSignals.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "sync/store/WorkspaceStore.h"
#include "tests/devserver/DemoSignIn.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/FakeKeyValueStorage.h"
#include "tests/sync/store/LocalServiceFixture.h"

#include <QElapsedTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace wrenfold::test {
namespace {

class StoreEndToEndTest : public LocalServiceTest {};

TEST_F(StoreEndToEndTest, TimersSyncBetweenClientsAndQueuedCommandsSurviveAnOutage) {
    Client first(port, signIn());
    first.store->start();
    ASSERT_TRUE(
        processEventsUntil([&] { return first.snapshot()->ready && first.snapshot()->status.streamConnected; }));
    first.store->setRange(weekAgo, today);
    ASSERT_TRUE(processEventsUntil([&] { return !first.snapshot()->entries->empty(); })) << "the seeded entries arrive";

    // A project and task the workspace tracks.
    const auto& projects = first.snapshot()->bootstrap->raw["projects"];
    std::string projectId;
    std::string taskId;
    for (const auto& project : projects) {
        if (project.value("archived", false) || !project.value("canTrack", true)) continue;
        for (const auto& task : project["tasks"]) {
            projectId = project["id"];
            taskId = task["taskId"];
            break;
        }
        if (!projectId.empty()) break;
    }
    ASSERT_FALSE(projectId.empty());

    // Start and stop a timer.
    const std::string id = first.store->newId();
    ASSERT_TRUE(first.store
                    ->dispatch({{"type", "start"},
                                {"entryId", id},
                                {"projectId", projectId},
                                {"taskId", taskId},
                                {"notes", "end to end"},
                                {"billable", false}})
                    .ok);
    EXPECT_EQ(first.snapshot()->running->id, id);
    ASSERT_TRUE(processEventsUntil([&] { return first.settled(); }));
    ASSERT_TRUE(first.store->dispatch({{"type", "stop"}, {"entryId", id}}).ok);
    ASSERT_TRUE(processEventsUntil([&] { return first.settled(); }));
    EXPECT_FALSE(first.snapshot()->running.has_value());
    EXPECT_EQ(first.store->confirmed().find(id)->version, 2);

    // A change by a second client reaches the first through the stream within a second.
    Client second(port, signIn());
    second.store->start();
    second.store->setRange(weekAgo, today);
    ASSERT_TRUE(processEventsUntil([&] { return second.settled() && second.snapshot()->entries->find(id); }));
    // The latency is printed as a figure; the waits only bound a test that would otherwise hang.
    QElapsedTimer reached;
    reached.start();
    ASSERT_TRUE(second.store
                    ->dispatch({{"type", "edit"},
                                {"entryId", id},
                                {"expectedVersion", 2},
                                {"patch", {{"notes", "from the second client"}}}})
                    .ok);
    EXPECT_TRUE(
        processEventsUntil([&] { return first.snapshot()->entries->find(id)->notes == "from the second client"; }));
    std::printf("an edit on the second client showed on the first after %lld ms\n",
                static_cast<long long>(reached.elapsed()));
    ASSERT_TRUE(processEventsUntil([&] { return second.settled(); }));
    ASSERT_TRUE(second.store->dispatch({{"type", "delete"}, {"entryId", "seed-entry-04"}, {"expectedVersion", 1}}).ok);
    EXPECT_TRUE(processEventsUntil([&] {
        const TimeEntry* gone = first.snapshot()->entries->find("seed-entry-04");
        return gone != nullptr && isDeleted(*gone);
    })) << "a deletion reaches the other client too";
    second.store->stop();

    // The service goes away: commands queue and the store shows offline.
    server->stop();
    server.reset();
    const std::vector<std::string> notes = {"offline one", "offline two", "offline three"};
    std::int64_t version = 3;
    for (const auto& text : notes) {
        ASSERT_TRUE(
            first.store
                ->dispatch(
                    {{"type", "edit"}, {"entryId", id}, {"expectedVersion", version++}, {"patch", {{"notes", text}}}})
                .ok);
    }
    ASSERT_TRUE(processEventsUntil([&] { return !first.snapshot()->status.online; }));
    EXPECT_EQ(first.snapshot()->status.pending, 3u);
    EXPECT_EQ(first.snapshot()->entries->find(id)->notes, "offline three");

    // Back again on the same port with the same data: the retry timer delivers each once, in order.
    startServer(port);
    ASSERT_TRUE(processEventsUntil([&] { return first.settled(); }, 40000));
    const TimeEntry* confirmed = first.store->confirmed().find(id);
    ASSERT_NE(confirmed, nullptr);
    EXPECT_EQ(confirmed->notes, "offline three");
    EXPECT_EQ(confirmed->version, 6) << "each queued edit applied exactly once";
    EXPECT_TRUE(first.snapshot()->notices.empty());
}

TEST_F(StoreEndToEndTest, ATimerStartedWhileASlowRangeAnswerIsOnItsWayStaysInView) {
    Client client(port, signIn());
    client.store->start();
    client.store->setRange(weekAgo, today);
    ASSERT_TRUE(processEventsUntil([&] { return client.settled() && !client.snapshot()->entries->empty(); }));
    const auto [projectId, taskId] = trackable(client);
    ASSERT_FALSE(projectId.empty());

    // The next range answer is made at once and held back for five seconds.
    admin("/dev-admin/faults", {{"path", "/api/v1/time-entries"}, {"action", "delay"}, {"stallMs", 5000}});
    client.store->setRange(weekAgo, today);
    ASSERT_TRUE(processEventsUntil([&] { return server->faults().heldAnswers() == 1; }));

    const std::string id = client.store->newId();
    ASSERT_TRUE(client.store
                    ->dispatch({{"type", "start"},
                                {"entryId", id},
                                {"projectId", projectId},
                                {"taskId", taskId},
                                {"notes", "started during a slow load"},
                                {"billable", false}})
                    .ok);
    ASSERT_TRUE(processEventsUntil([&] { return client.settled() && client.store->confirmed().find(id); }))
        << "the service accepts the start";
    ASSERT_EQ(server->faults().releasedAnswers(), 0) << "the start was accepted before the old answer landed";
    // The old answer, which does not know the timer, goes out; a stream message sent after it
    // tells when it has landed.
    ASSERT_TRUE(processEventsUntil([&] { return server->faults().releasedAnswers() == 1; }));
    admin("/dev-admin/entries/seed-entry-05", {{"notes", "after the slow answer"}});
    ASSERT_TRUE(processEventsUntil(
        [&] { return client.snapshot()->entries->find("seed-entry-05")->notes == "after the slow answer"; }));
    ASSERT_TRUE(client.snapshot()->running.has_value()) << "the timer vanished";
    EXPECT_EQ(client.snapshot()->running->id, id);
    EXPECT_NE(client.store->confirmed().find(id), nullptr);
}

TEST_F(StoreEndToEndTest, AChangeMadeAtTheServiceWhileHiddenShowsWhenTheWindowShows) {
    // Without a stream, only the window's showing can bring the change.
    admin("/dev-admin/faults", {{"path", "/api/v1/stream"}, {"action", "status"}, {"status", 503}, {"count", 1000}});
    QWindow window;
    Client client(port, signIn());
    client.platform.followWindow(window);
    client.store->start();
    client.store->setRange(weekAgo, today);
    // The store listens for the window only once the workspace has loaded, and the days in view
    // may arrive before it.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto s = client.snapshot();
        return s->ready && s->entries->find("seed-entry-03") != nullptr;
    }));
    ASSERT_NE(client.snapshot()->entries->find("seed-entry-03")->notes, "Changed while hidden");

    admin("/dev-admin/entries/seed-entry-03", {{"notes", "Changed while hidden"}});
    window.show();
    EXPECT_TRUE(processEventsUntil(
        [&] { return client.snapshot()->entries->find("seed-entry-03")->notes == "Changed while hidden"; }));
    EXPECT_FALSE(client.snapshot()->status.streamConnected) << "no stream message brought it";
}

} // namespace
} // namespace wrenfold::test
