// The machine sleeps, in virtual time, while a command is in flight and more wait behind it: on
// waking, the store sees the gap in its beats, reloads what it shows and delivers every queued
// command once, through its own retries where the service fails after the gap.
#include "tests/support/FakePlatformSignals.h"
#include "tests/support/FakeScheduler.h"
#include "tests/sync/store/LocalServiceFixture.h"

#include <string>
#include <vector>

namespace wrenfold::test {
namespace {

// The real adapter, with the paths of the requests sent through it written down.
class RecordingHttp final : public Http {
public:
    explicit RecordingHttp(Http& inner) : inner_(inner) {}
    std::unique_ptr<HttpCall> send(HttpRequest request, HttpHandlers handlers) override {
        sent.push_back(request.method + " " + request.url);
        return inner_.send(std::move(request), std::move(handlers));
    }
    [[nodiscard]] bool sentSince(std::size_t mark, const std::string& part) const {
        for (std::size_t i = mark; i < sent.size(); ++i) {
            if (sent[i].find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> sent;

private:
    Http& inner_;
};

class SleepGapFaultTest : public LocalServiceTest {};

TEST_F(SleepGapFaultTest, AfterASleepGapTheStoreResyncsAndDeliversEachQueuedCommandOnce) {
    FakeScheduler clock(QtScheduler().nowMs());
    FakePlatformSignals platform;
    QtHttp real;
    RecordingHttp http(real);
    Client client(port, signIn(), ClientPorts{.clock = &clock, .platform = &platform, .http = &http});
    // Virtual timers that fall due at once (stream connects) run with the real events.
    const auto settledWith = [&](const std::function<bool()>& done, int limitMs) {
        return processEventsUntil(
            [&] {
                clock.runDue();
                return done();
            },
            limitMs);
    };
    client.store->start();
    client.store->setRange(weekAgo, addDays(today, 1));
    ASSERT_TRUE(settledWith([&] { return client.settled(); }, 20000));
    const std::string id = startTimer(client, "before the sleep");
    ASSERT_TRUE(settledWith([&] { return client.settled(); }, 20000));

    // The first edit is applied and its answer held while the machine sleeps; the second meets a
    // server error after waking, so it goes out again only on the store's own retry.
    admin("/dev-admin/faults", {{"path", "/api/v1/commands"}, {"action", "delay"}, {"stallMs", 1500}});
    admin("/dev-admin/faults", {{"path", "/api/v1/commands"}, {"action", "status"}, {"status", 503}});
    for (int i = 0; i < 3; ++i) edit(client, id, 1 + i, "queued " + std::to_string(i));
    ASSERT_TRUE(processEventsUntil([&] { return server->faults().heldAnswers() == 1; }));
    ASSERT_EQ(client.store->outbox().size(), 3U);

    const std::size_t beforeSleep = http.sent.size();
    clock.jump(2 * WorkspaceStore::kSleepGapMs);
    clock.runDue();
    EXPECT_TRUE(http.sentSince(beforeSleep, "/api/v1/bootstrap")) << "the gap was seen and the workspace reloaded";
    EXPECT_TRUE(http.sentSince(beforeSleep, "/api/v1/time-entries")) << "and the days in view";

    // Virtual time moves on only as far as the retries need.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            clock.advance(100);
            return client.settled() && client.store->outbox().empty();
        },
        40000));
    EXPECT_EQ(server->faults().releasedAnswers(), 1);
    EXPECT_TRUE(commandFaultsUsed()) << "the server error was met";
    expectDeliveredOnce(client);
    const TimeEntry confirmed = atTheService(id);
    EXPECT_EQ(confirmed.version, 4);
    EXPECT_EQ(confirmed.notes, "queued 2");
}

} // namespace
} // namespace wrenfold::test
