// Processes killed without warning, against the local service through the Qt adapters: the
// service on its data file after applying a command and before answering it, with more queued,
// and a client right after dispatch while the service fails. After restarting, every command is
// applied exactly once and in order.
#include "runtime/SqliteKeyValueStorage.h"
#include "tests/support/RunningProgram.h"
#include "tests/sync/store/LocalServiceFixture.h"

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace wrenfold::test {
namespace {

using namespace std::chrono_literals;

class KilledProcessTest : public LocalServiceTest {
protected:
    std::unique_ptr<RunningProgram> serviceProcess;

    // The service as a program of its own on the fixture's data file, so that it can be killed.
    void startServiceProcess(int onPort) {
        if (server) server->stop();
        server.reset();
        serviceProcess = std::make_unique<RunningProgram>(std::vector<std::string>{
            WRENFOLD_DEVSERVER_EXE, "--port", std::to_string(onPort), "--seed", "demo", "--data",
            (dir / "service.sqlite3").string(), "--dev-admin", "--keepalive-ms", "200", "--threads", "16"});
        const std::string line = serviceProcess->nextLine(30s);
        ASSERT_FALSE(line.empty()) << "the service did not start";
        port = std::stoi(line);
    }
    void TearDown() override {
        serviceProcess.reset();
        LocalServiceTest::TearDown();
    }
};

TEST_F(KilledProcessTest, TheServiceKilledBeforeAnsweringAnAppliedCommandAppliesEachOnceAfterRestartingOnItsData) {
    startServiceProcess(0);
    std::string id;
    auto client = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled(); }));

    // The first edit is applied and committed, and its answer held back; nine more wait behind it.
    admin("/dev-admin/faults", {{"path", "/api/v1/commands"}, {"action", "delay"}, {"stallMs", 60000}});
    for (int i = 0; i < 10; ++i) edit(*client, id, 1 + i, "queued " + std::to_string(i));
    const std::string held = dispatched[1];
    ASSERT_TRUE(processEventsUntil([&] { return serviceTook(held); })) << "the service applied the first edit";
    EXPECT_EQ(client->store->outbox().size(), 10U) << "and its answer has not arrived";
    EXPECT_EQ(serviceProcess->stop(SIGKILL), -1);
    ASSERT_TRUE(processEventsUntil([&] { return !client->snapshot()->status.online; }));

    // No nudge: the client's own retries find the service back, and the first edit goes again
    // under its id.
    startServiceProcess(port);
    ASSERT_TRUE(processEventsUntil([&] { return client->settled() && client->store->outbox().empty(); }, 90000));
    expectDeliveredOnce(*client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 11);
    EXPECT_EQ(confirmed.notes, "queued 9");
}

TEST_F(KilledProcessTest, AClientKilledRightAfterDispatchWhileTheServiceFailsDeliversOnceAfterRestarting) {
    std::string id;
    auto observer = clientWithTimer(id);
    ASSERT_TRUE(processEventsUntil([&] { return observer->settled(); }));
    // The edit is applied but its answer is lost, and every retry meets a server error.
    admin("/dev-admin/faults", {{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "drop-after"}});
    admin("/dev-admin/faults",
          {{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "status"}, {"status", 503}, {"count", 1000}});

    const std::string storage = (dir / "client.sqlite3").string();
    RunningProgram killed(
        {WRENFOLD_KILLED_CLIENT_EXE, std::to_string(port), signIn(), storage, id, "from a killed client"});
    const std::string commandId = killed.nextLine(40s);
    ASSERT_FALSE(commandId.empty()) << "the client did not dispatch";
    noteDispatched(commandId, id);
    ASSERT_TRUE(processEventsUntil([&] { return serviceTook(commandId); })) << "the service applied the edit";
    EXPECT_EQ(killed.stop(SIGKILL), -1);
    clearFaults();
    // The restarted client meets two more server errors and must get past them on its own.
    admin("/dev-admin/faults",
          {{"path", "/api/v1/commands"}, {"method", "POST"}, {"action", "status"}, {"status", 503}, {"count", 2}});

    auto opened = SqliteKeyValueStorage::open(storage);
    ASSERT_TRUE(opened.storage) << opened.error;
    Client restarted(port, signIn(), opened.storage.get());
    ASSERT_EQ(restarted.store->outbox().size(), 1U);
    EXPECT_EQ(restarted.store->outbox().front().commandId, commandId);
    restarted.store->start();
    restarted.store->setRange(weekAgo, addDays(today, 1));
    ASSERT_TRUE(processEventsUntil([&] { return restarted.settled() && restarted.store->outbox().empty(); }, 40000));
    EXPECT_TRUE(commandFaultsUsed()) << "the server errors were met";
    expectDeliveredOnce(restarted, opened.storage.get());
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 2) << "applied once";
    EXPECT_EQ(confirmed.notes, "from a killed client");
}

} // namespace
} // namespace wrenfold::test
