// The sync engine's promises under faults, against the local service through the Qt adapters:
// every command applied exactly once and in order, nothing lost, no notice the user need not see.
// Each entry edit raises the entry's version by one at the service, so a command sent again
// under a new id, or dropped, shows in the final version.
#include "sync/store/WorkspaceStore.h"
#include "tests/support/EventLoopWait.h"
#include "tests/sync/store/LocalServiceFixture.h"

#include <QElapsedTimer>

#include <cstdio>

namespace wrenfold::test {
namespace {

class StoreFaultsTest : public LocalServiceTest {
protected:
    void fault(const nlohmann::json& body) const { admin("/dev-admin/faults", body); }
};

TEST_F(StoreFaultsTest, LostAnswersAreSentAgainUnderTheSameCommandAndAppliedOnce) {
    // The service applies the start and the edit but the answers never arrive.
    fault({{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "drop-after"}, {"count", 2}});
    std::string id;
    auto client = clientWithTimer(id);
    edit(*client, id, 1, "after a lost answer");
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 40000));
    expectClean(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 2) << "the start and the edit each applied once";
    EXPECT_EQ(confirmed.notes, "after a lost answer");
}

TEST_F(StoreFaultsTest, AServerErrorStormOverQueuedCommandsEndsWithEachAppliedOnceInOrder) {
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }));
    // Five failures in a row hold the outbox back for 1 + 2 + 4 + 8 + 16 s of back-off: a storm of
    // about 30 s.
    fault({{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "status"}, {"status", 503}, {"count", 5}});
    for (int i = 0; i < 20; ++i) edit(*client, id, 1 + i, "edit " + std::to_string(i));
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 90000));
    expectClean(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 21);
    EXPECT_EQ(confirmed.notes, "edit 19") << "the last edit was applied last";
}

TEST_F(StoreFaultsTest, FiveHundredOfflineCommandsAreDeliveredOnceAfterReconnecting) {
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }));
    server->stop();
    server.reset();
    for (int i = 0; i < static_cast<int>(WorkspaceStore::kOutboxLimit); ++i) {
        edit(*client, id, 1 + i, "offline " + std::to_string(i));
    }
    EXPECT_FALSE(client->store->dispatch({{"type", "stop"}, {"entryId", id}}).ok) << "the outbox is full";
    ASSERT_EQ(client->store->outbox().size(), WorkspaceStore::kOutboxLimit);

    startServer(port);
    QElapsedTimer delivering;
    delivering.start();
    client->store->flush();
    ASSERT_TRUE(processEventsUntil([&] { return client->store->outbox().empty(); }, 120000));
    std::printf("%zu queued commands delivered in %lld ms after reconnecting\n", WorkspaceStore::kOutboxLimit,
                static_cast<long long>(delivering.elapsed()));
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 40000));
    expectClean(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 1 + static_cast<std::int64_t>(WorkspaceStore::kOutboxLimit));
    EXPECT_EQ(confirmed.notes, "offline 499");
}

TEST_F(StoreFaultsTest, AStreamCutHalfwayThroughAMessageIsOpenedAgainAndCatchesUp) {
    // The first stream is cut inside the message about the client's own start.
    fault({{"path", "/api/v1/stream"}, {"method", "GET"}, {"action", "cut-stream"}});
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 40000));
    admin("/dev-admin/entries/" + id, {{"notes", "changed on the phone"}});
    ASSERT_TRUE(processEventsUntil([&] {
        const TimeEntry* entry = client->snapshot()->entries->find(id);
        return entry && entry->notes == "changed on the phone";
    })) << "the new stream brings what happens next";
    expectClean(*client);
    EXPECT_EQ(atTheService(id).version, 2);
}

TEST_F(StoreFaultsTest, AStreamThatNeverSaysHelloLeavesSendingToTheOutboxUntilAGreetingStreamReplacesIt) {
    // Keep-alives only: the stream never counts as open, and commands still go out.
    admin("/dev-admin/stream-hello", {{"skip", true}});
    std::string id;
    auto client = clientWithTimer(id, false);
    for (int i = 0; i < 3; ++i) edit(*client, id, 1 + i, "silent " + std::to_string(i));
    ASSERT_TRUE(processEventsUntil([&] { return client->store->outbox().empty(); }, 40000));
    EXPECT_FALSE(client->snapshot()->status.streamConnected);

    // The service restarts greeting again; the client reconnects with its back-off.
    server->stop();
    server.reset();
    startServer(port);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 60000));
    expectClean(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 4);
    EXPECT_EQ(confirmed.notes, "silent 2");
}

// The service's clock an hour ahead or behind the machine's: the store reckons in the
// service's time, so a timer started now has run for seconds, not an hour or minus one.
class ServiceClockTest : public StoreFaultsTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(ServiceClockTest, ARunningTimerShowsItsRealElapsedTimeAndTheServicesDay) {
    const std::int64_t offset = GetParam();
    admin("/dev-admin/clock", {{"offsetMs", offset}});
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }));
    expectClean(*client);
    const std::int64_t machineNow = QtScheduler().nowMs();
    EXPECT_NEAR(static_cast<double>(client->store->now() - machineNow), static_cast<double>(offset), 5000.0);
    const TimeEntry confirmed = atTheService(id);
    ASSERT_TRUE(confirmed.timerStartedAt.has_value());
    const std::int64_t elapsed = client->store->now() - *confirmed.timerStartedAt;
    EXPECT_GE(elapsed, -1000);
    EXPECT_LT(elapsed, 15000) << "elapsed " << elapsed << " ms";
    EXPECT_EQ(confirmed.spentDate, dateInZone(machineNow + offset, "Europe/Copenhagen"))
        << "the entry belongs to the service's day";
}

INSTANTIATE_TEST_SUITE_P(Offsets, ServiceClockTest, ::testing::Values(3'600'000, -3'600'000),
                         [](const auto& p) { return p.param > 0 ? "AnHourAhead" : "AnHourBehind"; });

} // namespace
} // namespace wrenfold::test
