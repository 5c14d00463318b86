// The sync engine's promises under faults, against the local service through the Qt adapters:
// every command applied exactly once and in order, nothing lost, no notice the user need not see.
// Each scenario ends with expectDeliveredOnce, which compares the service's list of the commands
// it took with what the client dispatched, and the client's entries (shown and stored) with the
// service's.
#include "sync/store/WorkspaceStore.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/FakePlatformSignals.h"
#include "tests/sync/store/LocalServiceFixture.h"

#include <QElapsedTimer>

#include <cstdio>

namespace wrenfold::test {
namespace {

class StoreFaultsTest : public LocalServiceTest {
protected:
    void fault(const nlohmann::json& body) const { admin("/dev-admin/faults", body); }
    void loseNextCommandAnswer() const {
        fault({{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "drop-after"}});
    }
};

TEST_F(StoreFaultsTest, LostAnswersToAStartAndAnEditAreSentAgainUnderTheSameCommandsAndAppliedOnce) {
    // The service applies the start, but its answer never arrives.
    loseNextCommandAnswer();
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 40000));
    EXPECT_TRUE(commandFaultsUsed()) << "the start's answer was lost";
    // Then the same for an edit: sent again under a new id it would meet version 2 as a conflict.
    loseNextCommandAnswer();
    edit(*client, id, 1, "after a lost answer");
    ASSERT_TRUE(processEventsUntil([&] { return client->settled() && client->store->outbox().empty(); }, 40000));
    EXPECT_TRUE(commandFaultsUsed()) << "the edit's answer was lost";
    expectDeliveredOnce(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 2) << "the start and the edit each applied once";
    EXPECT_EQ(confirmed.notes, "after a lost answer");
}

TEST_F(StoreFaultsTest, AServerErrorStormOverQueuedCommandsEndsWithEachAppliedOnceInOrder) {
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }));
    // Five failures in a row hold the outbox back for 1 + 2 + 4 + 8 + 16 s of back-off: a storm of
    // about 30 s, which the client rides out with its own retries.
    fault({{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "status"}, {"status", 503}, {"count", 5}});
    for (int i = 0; i < 20; ++i) edit(*client, id, 1 + i, "edit " + std::to_string(i));
    ASSERT_TRUE(processEventsUntil([&] { return client->settled() && client->store->outbox().empty(); }, 90000));
    EXPECT_TRUE(commandFaultsUsed());
    expectDeliveredOnce(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 21);
    EXPECT_EQ(confirmed.notes, "edit 19") << "the last edit was applied last";
}

TEST_F(StoreFaultsTest, FiveHundredOfflineCommandsAreDeliveredOnceAfterTheNetworkComesBack) {
    FakePlatformSignals network;
    Client client(port, signIn(), ClientPorts{.platform = &network});
    std::string id;
    startWithTimer(client, id);
    ASSERT_TRUE(processEventsUntil([&] { return client.settled(); }));
    server->stop();
    server.reset();
    for (int i = 0; i < static_cast<int>(WorkspaceStore::kOutboxLimit); ++i) {
        edit(client, id, 1 + i, "offline " + std::to_string(i));
    }
    EXPECT_FALSE(client.store->dispatch({{"type", "stop"}, {"entryId", id}}).ok) << "the outbox is full";
    ASSERT_EQ(client.store->outbox().size(), WorkspaceStore::kOutboxLimit);
    ASSERT_TRUE(processEventsUntil([&] { return !client.snapshot()->status.online; }));

    startServer(port);
    QElapsedTimer delivering;
    delivering.start();
    // What the system reports when the network is back; the engine takes it from there.
    network.fireNetworkBack();
    ASSERT_TRUE(processEventsUntil([&] { return client.store->outbox().empty(); }, 120000));
    std::printf("%zu queued commands delivered in %lld ms after reconnecting\n", WorkspaceStore::kOutboxLimit,
                static_cast<long long>(delivering.elapsed()));
    ASSERT_TRUE(processEventsUntil([&] { return client.settled(); }, 40000));
    expectDeliveredOnce(client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 1 + static_cast<std::int64_t>(WorkspaceStore::kOutboxLimit));
    EXPECT_EQ(confirmed.notes, "offline 499");
}

TEST_F(StoreFaultsTest, AStreamCutHalfwayThroughAMessageIsOpenedAgainAndCatchesUp) {
    // The client's own start is not pushed to its own stream, so the first message after the
    // hello, and the cut, is the edit made on the phone.
    fault({{"path", "/api/v1/stream"}, {"method", "GET"}, {"action", "cut-stream"}});
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }, 40000));
    admin("/dev-admin/entries/" + id, {{"notes", "changed on the phone"}});
    ASSERT_TRUE(processEventsUntil([&] {
        const TimeEntry* entry = client->snapshot()->entries->find(id);
        return client->settled() && entry && entry->notes == "changed on the phone";
    })) << "the new stream brings what happens next";
    expectDeliveredOnce(*client);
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
    expectDeliveredOnce(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 4);
    EXPECT_EQ(confirmed.notes, "silent 2");
}

} // namespace
} // namespace wrenfold::test
