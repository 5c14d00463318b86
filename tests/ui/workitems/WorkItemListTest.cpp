// The open work-item list: first load, failed loads, the reload after a burst of
// notifications (virtual time) and disposal; then over the real store's stream and client.
#include "ui/workitems/WorkItemList.h"
#include "tests/sync/store/StoreFixture.h"
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/workitems/StoreWorkItemSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace wrenfold {
namespace {

using nlohmann::json;
using test::workItemJson;
using test::workItemsAnswer;

// Copies the ids in list order. Vector comparison is sensitive to order, so one EXPECT_EQ on the
// result checks which items were kept and how they are arranged.
std::vector<std::string> idsOf(const WorkItemList& list) {
    std::vector<std::string> ids;
    for (const auto& item : list.items()) ids.push_back(item.id);
    return ids;
}

// Making the list already puts request 0 into source.fetches, so a test body starts with that
// request unanswered. The order of the members matters: the source comes before the list that uses
// it, and the counter before the callback that raises it, so destruction in reverse order takes
// the users down first.
class WorkItemListTest : public ::testing::Test {
protected:
    test::FakeWorkItemSource source;
    std::unique_ptr<WorkItemList> list = std::make_unique<WorkItemList>(source);
    int changes = 0;
    Subscription counting = list->onChanged([this] { ++changes; });
};

TEST_F(WorkItemListTest, LoadsAtOnceAndKeepsTheOpenItemsInOrder) {
    ASSERT_EQ(source.fetches.size(), 1u) << "the first request goes out when the list is made";
    EXPECT_TRUE(list->items().empty());
    // The answer lists "b" before "a" although "a" has the lower number, and the positions are
    // equal. The expected {"b", "a"} therefore shows that the order of the answer is kept, with
    // only the done item "x" taken out.
    ASSERT_TRUE(source.answerLast(workItemsAnswer(
        {workItemJson("b", 2, "Two"), workItemJson("x", 9, "Gone", "done"), workItemJson("a", 1, "One")})));
    EXPECT_EQ(idsOf(*list), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(changes, 1);
    ASSERT_NE(list->find("a"), nullptr);
    EXPECT_EQ(list->find("a")->title, "One");
    // The lookup covers the kept items only, so the id of a done item gives null even though the
    // service sent it.
    EXPECT_EQ(list->find("x"), nullptr);
}

TEST_F(WorkItemListTest, AFailedLoadChangesNothing) {
    // An empty optional stands for a request that brought no body. The test gets its next request
    // by a notification and the reload delay, not by waiting for a retry.
    ASSERT_TRUE(source.answerLast(std::nullopt));
    EXPECT_TRUE(list->items().empty()) << "the list starts empty";
    source.notifyChanged();
    source.timers.advance(WorkItemList::kReloadDelayMs);
    ASSERT_TRUE(source.answerLast(workItemsAnswer({workItemJson("a", 1, "One")})));
    // Unlike nullopt, these answers do have a body, but neither contains an "items" array. Both
    // must leave the earlier list standing instead of being read as an empty one.
    for (const json& failed : {json(nullptr), json{{"error", "x"}}}) {
        source.notifyChanged();
        source.timers.advance(WorkItemList::kReloadDelayMs);
        ASSERT_TRUE(source.answerLast(failed));
        EXPECT_EQ(idsOf(*list), (std::vector<std::string>{"a"})) << "the last list stays: " << failed.dump();
    }
    source.notifyChanged();
    source.timers.advance(WorkItemList::kReloadDelayMs);
    ASSERT_TRUE(source.answerLast(std::nullopt));
    EXPECT_EQ(idsOf(*list), (std::vector<std::string>{"a"}));
    // Five answers were delivered and only the second held a list, so the count stays at 1: a
    // failure must not announce a change.
    EXPECT_EQ(changes, 1);
}

TEST_F(WorkItemListTest, ABurstOfNotificationsCostsOneRequest300msAfterTheLast) {
    ASSERT_TRUE(source.answerLast(workItemsAnswer({workItemJson("a", 1, "One")})));
    for (int i = 0; i < 5; ++i) {
        // No wait before the first round, so the notifications fall at 0, 120, 240, 360 and 480
        // ms. The burst lasts longer than the 300 ms delay: a timer that was not restarted by each
        // notification would fire at 300, in the middle of it.
        if (i > 0) source.timers.advance(120);
        source.notifyChanged();
    }
    // Stops at 779 ms, one short of 480 + 300. The single millisecond below then has to bring the
    // request.
    source.timers.advance(WorkItemList::kReloadDelayMs - 1);
    EXPECT_EQ(source.fetches.size(), 1u) << "nothing before 300 ms have passed since the last notification";
    source.timers.advance(1);
    ASSERT_EQ(source.fetches.size(), 2u);
    // Runs another 3000 ms to bring out a timer left over from one of the first four
    // notifications.
    source.timers.advance(10 * WorkItemList::kReloadDelayMs);
    EXPECT_EQ(source.fetches.size(), 2u) << "one request for the whole burst";
    EXPECT_EQ(source.timers.pendingCount(), 0u);

    ASSERT_TRUE(source.answerLast(workItemsAnswer({workItemJson("a", 1, "One", "done"), workItemJson("b", 2, "Two")})));
    EXPECT_EQ(idsOf(*list), (std::vector<std::string>{"b"}));
    EXPECT_EQ(changes, 2);
}

TEST_F(WorkItemListTest, TheSameListAgainIsNoChange) {
    const json answer = workItemsAnswer({workItemJson("a", 1, "One")});
    ASSERT_TRUE(source.answerLast(answer));
    source.notifyChanged();
    source.timers.advance(WorkItemList::kReloadDelayMs);
    // The reload does take place, but its content equals what the list holds, so listeners are not
    // called and the count stays at the 1 from the first load.
    ASSERT_TRUE(source.answerLast(answer));
    EXPECT_EQ(changes, 1);
}

// Request 0 is left unanswered on purpose. Starting the reload drops it, so a slow old answer
// cannot arrive later and overwrite the newer list.
TEST_F(WorkItemListTest, ANewerLoadDropsAnOlderOneStillUnderWay) {
    source.notifyChanged();
    source.timers.advance(WorkItemList::kReloadDelayMs);
    ASSERT_EQ(source.fetches.size(), 2u);
    EXPECT_TRUE(source.fetches[0]->dropped);
    EXPECT_FALSE(source.answer(0, workItemsAnswer({workItemJson("old", 1, "Old")})));
    ASSERT_TRUE(source.answer(1, workItemsAnswer({workItemJson("new", 2, "New")})));
    EXPECT_EQ(idsOf(*list), (std::vector<std::string>{"new"}));
}

TEST_F(WorkItemListTest, DisposalStopsListeningCancelsTheTimerAndDropsTheAnswer) {
    ASSERT_EQ(source.listening(), 1u);
    // With request 0 still open, this adds a running timer to the listener, so one disposal has to
    // end three things at once.
    source.notifyChanged();
    ASSERT_EQ(source.timers.pendingCount(), 1u);
    // The test's own subscription to the list goes first, so it does not outlive the list it was
    // made on.
    counting.reset();
    list.reset();
    EXPECT_EQ(source.listening(), 0u);
    EXPECT_EQ(source.timers.pendingCount(), 0u);
    EXPECT_TRUE(source.fetches[0]->dropped);
    EXPECT_FALSE(source.answer(0, workItemsAnswer({workItemJson("a", 1, "One")})))
        << "an answer after disposal is never delivered";
    // A listener or timer that survived would show up here as a second request, or would call into
    // the destroyed list.
    source.notifyChanged();
    source.timers.advance(10 * WorkItemList::kReloadDelayMs);
    EXPECT_EQ(source.fetches.size(), 1u);
}

// The list over the real store: its API client for the request, its change stream for the
// notifications.
class StoreWorkItemListTest : public test::StoreFixture {
protected:
    void sendStream(test::FakeHttp::Exchange& stream, const json& message) {
        // A server-sent event ends at a blank line, hence the two newlines. dump() without an
        // indent writes the JSON on one line, which keeps it within a single data field.
        stream.data("data: " + message.dump() + "\n\n");
    }
    // The fake HTTP also carries other exchanges, such as the stream, so requests are told apart
    // by the end of their URL. Answered ones still count, which makes the result a running total.
    [[nodiscard]] std::size_t workItemRequests() {
        std::size_t count = 0;
        for (std::size_t i = 0; i < rt.http.count(); ++i) {
            if (rt.http.at(i).url().ends_with("/api/v1/work-items")) ++count;
        }
        return count;
    }
};

TEST_F(StoreWorkItemListTest, RequestsWithTheStoresCredentialsAndReloadsOnStreamMessages) {
    auto* stream = makeStartedWithStream();
    ASSERT_NE(stream, nullptr);
    // Declared before the list so that it is destroyed after it.
    StoreWorkItemSource source(*store, rt.scheduler);
    WorkItemList list(source);

    auto* first = pendingGet("/api/v1/work-items");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->url(), "https://wrenfold.test/api/v1/work-items");
    EXPECT_EQ(first->header("authorization"), "Bearer token-1");
    first->replyJson(200, workItemsAnswer({workItemJson("a", 1, "One"), workItemJson("b", 2, "Two")}));
    EXPECT_EQ(idsOf(list), (std::vector<std::string>{"a", "b"}));

    // Five messages in quick succession, with and without an id.
    for (int i = 0; i < 5; ++i) {
        // The messages go out at 0, 50, 100, 150 and 200 ms, so the reload is due at 500 and the
        // check below looks at 499. Rounds 1 and 3 leave out the id, which must make no
        // difference.
        if (i > 0) rt.scheduler.advance(50);
        sendStream(*stream, i % 2 ? json{{"type", "work_items"}} : json{{"type", "work_items"}, {"workItemId", "a"}});
    }
    rt.scheduler.advance(WorkItemList::kReloadDelayMs - 1);
    EXPECT_EQ(workItemRequests(), 1u);
    rt.scheduler.advance(1);
    ASSERT_EQ(workItemRequests(), 2u) << "one request, 300 ms after the last message";
    pendingGet("/api/v1/work-items")
        ->replyJson(200, workItemsAnswer({workItemJson("a", 1, "One", "done"), workItemJson("b", 2, "Two")}));
    EXPECT_EQ(idsOf(list), (std::vector<std::string>{"b"}));

    // A failed request is silent and keeps the list.
    sendStream(*stream, {{"type", "work_items"}});
    rt.scheduler.advance(WorkItemList::kReloadDelayMs);
    pendingGet("/api/v1/work-items")->replyJson(503, {{"title", "Unavailable"}});
    EXPECT_EQ(idsOf(list), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(snapshot()->notices.empty()) << "nothing is shown for a failed list";
}

TEST_F(StoreWorkItemListTest, AnOpeningOfTheStreamReloadsToo) {
    auto* stream = makeStartedWithStream();
    ASSERT_NE(stream, nullptr);
    StoreWorkItemSource source(*store, rt.scheduler);
    WorkItemList list(source);
    pendingGet("/api/v1/work-items")->replyJson(200, workItemsAnswer({}));
    // This message is not of type "work_items", yet it must start the same delayed reload. The
    // expected total of 2 is the first load plus this one.
    sendStream(*stream, {{"type", "hello"}, {"serverTime", rt.scheduler.nowMs()}});
    rt.scheduler.advance(WorkItemList::kReloadDelayMs);
    EXPECT_EQ(workItemRequests(), 2u);
}

TEST_F(StoreWorkItemListTest, AListDroppedWhileItsRequestRunsHearsNothing) {
    makeStartedWithStream();
    StoreWorkItemSource source(*store, rt.scheduler);
    auto list = std::make_unique<WorkItemList>(source);
    auto* request = pendingGet("/api/v1/work-items");
    ASSERT_NE(request, nullptr);
    // The fake source only sets a flag when a fetch is dropped. Here the drop has to travel
    // through the source and the store's client to the HTTP exchange itself.
    list.reset();
    EXPECT_TRUE(request->cancelled()) << "the request is given up, not left to call back";
}

} // namespace
} // namespace wrenfold
