/*
 * Runs the title updater on its real thread with a clock fixed at kNow. The test sends timers
 * through a TimerChannel, the updater turns them into tray changes, and AppliedChanges carries
 * these back to the test thread under a lock. The other tests check that closing the channel ends
 * a waiting thread, and what the channel reports by itself.
 */
#include "shell/title/TitleUpdater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wrenfold {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;

// Collects what the updater thread hands over, and waits (bounded) for a count.
class AppliedChanges {
public:
    void add(TrayChange change) {
        {
            std::lock_guard lock(mutex_);
            changes_.push_back(std::move(change));
        }
        arrived_.notify_all();
    }
    // Returns a copy of what has arrived, even if the five seconds ran out first, so callers must
    // check the size.
    std::vector<TrayChange> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return changes_.size() >= count; });
        return changes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<TrayChange> changes_;
};

// Starts at kNow, where the test clock stands still, so the accumulated seconds alone decide the
// title.
RunningTimer timer(double accumulatedSeconds) { return {accumulatedSeconds, double(kNow), 0, "", false}; }

TEST(TitleUpdater, AppliesMessagesInOrderAndSkipsUnchangedTitles) {
    TimerChannel channel;
    AppliedChanges applied;
    // Declared last and so destroyed first, while the channel and the collector it refers to still
    // exist.
    TitleUpdater updater(
        channel, [&](TrayChange change) { applied.add(std::move(change)); }, [] { return kNow; });

    channel.send(timer(42 * 60));
    channel.send(timer(42 * 60 + 30)); // same title "0:42": nothing applied
    channel.send(timer(43 * 60));
    channel.send(std::nullopt);

    const auto changes = applied.waitFor(3);
    ASSERT_EQ(changes.size(), 3u);
    // Had the repeated "0:42" been applied, it would sit at index 1 in place of "0:43".
    EXPECT_EQ(changes[0].title, std::optional<std::string>("0:42"));
    EXPECT_EQ(changes[0].running, std::optional<bool>(true));
    EXPECT_EQ(changes[1].title, std::optional<std::string>("0:43"));
    EXPECT_EQ(changes[2].title, std::nullopt);
    EXPECT_EQ(changes[2].toolTip, "No timer running");
    EXPECT_EQ(changes[2].running, std::optional<bool>(false));
}

TEST(TitleUpdater, EndsWhenTheChannelCloses) {
    // On the heap and shared with the thread that ends it, so that a thread that never ends
    // fails this test instead of hanging it.
    struct Rig {
        TimerChannel channel;
        AppliedChanges applied;
        std::unique_ptr<TitleUpdater> updater;
    };
    auto rig = std::make_shared<Rig>();
    rig->updater = std::make_unique<TitleUpdater>(
        rig->channel, [applied = &rig->applied](TrayChange change) { applied->add(std::move(change)); },
        [] { return kNow; });
    rig->channel.send(timer(60));
    ASSERT_EQ(rig->applied.waitFor(1).size(), 1u) << "the thread runs and now waits for 15 s";

    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    std::thread([rig, ended] {
        rig->updater.reset(); // closes the channel and joins the thread
        ended->set_value();
    }).detach();
    // Ten seconds is less than the 15 s wait, so a thread that sleeps through the close is caught.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the thread kept waiting out its 15 s after the channel closed";
}

TEST(TimerChannel, ReportsDeadlineMessageAndClose) {
    TimerChannel channel;
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    EXPECT_EQ(channel.receiveUntil(soon).outcome, TimerChannel::Outcome::Deadline);
    channel.send(timer(1));
    // The deadline has already passed, yet a message in the queue takes precedence over it.
    auto received = channel.receiveUntil(std::chrono::steady_clock::now());
    EXPECT_EQ(received.outcome, TimerChannel::Outcome::Message);
    EXPECT_EQ(received.timer, std::optional<RunningTimer>(timer(1)));
    channel.close();
    // The deadline is an hour away, so a prompt return can come just from the close.
    EXPECT_EQ(channel.receiveUntil(std::chrono::steady_clock::now() + std::chrono::hours(1)).outcome,
              TimerChannel::Outcome::Closed);
}

} // namespace
} // namespace wrenfold
