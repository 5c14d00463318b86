/*
 * Checks the hub that carries named JSON events from whichever thread emits them to listeners on
 * the main thread. Emitting only queues an event; handlers run once the Qt event loop turns, so
 * each test emits first and then processes events until the expected count is reached. The
 * returned Subscription controls how long a listener stays registered, and it may be reset inside
 * a handler or after the hub is gone.
 */
#include "shell/bridge/EventHub.h"

#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <thread>
#include <vector>

namespace wrenfold {
namespace {

TEST(EventHub, BroadcastsOnTheMainThreadInEmissionOrderFromWorkers) {
    EventHub hub;
    struct Seen {
        int worker;
        int n;
        bool onMain;
    };
    std::vector<Seen> first;
    std::vector<Seen> second;
    // The returned handler keeps a reference to the caller's vector, not to the parameter, so it
    // stays valid after record returns.
    auto record = [](std::vector<Seen>& into) {
        return [&into](const nlohmann::json& p) {
            into.push_back({p["worker"].get<int>(), p["n"].get<int>(),
                            QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    };
    auto a = hub.listen("tick", record(first));
    auto b = hub.listen("tick", record(second));
    auto other = hub.listen("other", [](const nlohmann::json&) { ADD_FAILURE() << "wrong event"; });

    constexpr int kPerWorker = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&hub, w] {
            for (int n = 0; n < kPerWorker; ++n) hub.emitEvent("tick", {{"worker", w}, {"n", n}});
        });
    // The main thread is blocked while joining, so deliveries wait until events are processed
    // below.
    for (auto& t : workers) t.join();
    ASSERT_TRUE(test::processEventsUntil([&] { return second.size() == 2 * kPerWorker; }));

    EXPECT_EQ(first.size(), second.size());
    // Holds the next number expected from each worker. The two workers may interleave freely, but
    // each one's own numbers must run 0, 1, 2 and so on.
    int next[2] = {0, 0};
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].onMain);
        EXPECT_EQ(first[i].n, next[first[i].worker]++) << "each worker's events arrive in its order";
        EXPECT_EQ(first[i].worker, second[i].worker);
        EXPECT_EQ(first[i].n, second[i].n) << "both listeners see one order";
    }
}

TEST(EventHub, EmissionFromTheMainThreadIsDeliveredLaterInOrder) {
    EventHub hub;
    std::vector<std::string> seen;
    auto detached = hub.listen("popover-detached", [&](const nlohmann::json& p) { seen.push_back(p.dump()); });
    auto shown = hub.listen("popover-shown", [&](const nlohmann::json& p) { seen.push_back("shown " + p.dump()); });
    hub.emitEvent("popover-detached", false);
    hub.emitEvent("popover-shown");
    EXPECT_TRUE(seen.empty()) << "never inside the emitting call";
    ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() == 2; }));
    // An event emitted without a payload reaches its handler as JSON null.
    EXPECT_EQ(seen, (std::vector<std::string>{"false", "shown null"}));
}

TEST(EventHub, UnsubscribingStopsDeliveryAlsoFromInsideAHandler) {
    EventHub hub;
    int calls = 0;
    int laterCalls = 0;
    // Declared before the handler that captures it and filled afterwards, so that this listener is
    // registered second and is still waiting when the first handler removes it.
    Subscription later;
    Subscription self = hub.listen("e", [&](const nlohmann::json&) {
        ++calls;
        later.reset(); // removes a listener that has not run yet for this event
    });
    later = hub.listen("e", [&](const nlohmann::json&) { ++laterCalls; });
    hub.emitEvent("e");
    hub.emitEvent("e");
    ASSERT_TRUE(test::processEventsUntil([&] { return calls == 2; }));
    EXPECT_EQ(laterCalls, 0);
    self.reset();
    hub.emitEvent("e");
    int sentinel = 0;
    auto probe = hub.listen("e", [&](const nlohmann::json&) { ++sentinel; });
    hub.emitEvent("e");
    // The probe sees two events although one was emitted before it subscribed, because listeners
    // are looked up at delivery. Once it has counted both, the removed handler has had its chance
    // to run for each.
    ASSERT_TRUE(test::processEventsUntil([&] { return sentinel == 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(EventHub, SubscriptionOutlivingTheHubIsHarmless) {
    Subscription keep;
    {
        EventHub hub;
        keep = hub.listen("e", [](const nlohmann::json&) {});
        hub.emitEvent("e"); // the queued delivery dies with the hub
    }
    keep.reset(); // the sanitizer fails this on a use after free
    QCoreApplication::processEvents();
}

} // namespace
} // namespace wrenfold
