// The service's clock an hour ahead of or behind the machine's, at a moment when that puts the
// two on different days in the user's time zone: the tray title and the day view follow the
// service's clock, so a timer started now shows no elapsed time and belongs to the service's day.
#include "core/CalendarDay.h"
#include "shell/title/TitleText.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/sync/store/LocalServiceFixture.h"
#include "tests/sync/store/ShiftedClock.h"
#include "ui/bridge/RunningTimer.h"
#include "ui/day/DayViewModel.h"
#include "ui/day/WorkspaceDayStore.h"

namespace wrenfold::test {
namespace {

constexpr const char* kZone = "Europe/Copenhagen"; // the demo user's
constexpr std::int64_t kHourMs = 3'600'000;

// The first moment after `fromMs` that is on the next day in `zone`.
std::int64_t nextMidnight(std::int64_t fromMs, const char* zone) {
    const std::string day = dateInZone(fromMs, zone);
    std::int64_t before = fromMs;
    std::int64_t after = fromMs + 26 * kHourMs;
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        (dateInZone(middle, zone) == day ? before : after) = middle;
    }
    return after;
}

class ServiceClockTest : public LocalServiceTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(ServiceClockTest, TheTitleAndTheDayViewShowTheServicesElapsedTimeAndDay) {
    const std::int64_t serviceAhead = GetParam();
    // The machine half an hour on one side of midnight, the service half an hour on the other.
    const std::int64_t realNow = QtScheduler().nowMs();
    const std::int64_t machineNow = nextMidnight(realNow, kZone) - serviceAhead / 2;
    ShiftedClock machine(machineNow - realNow);
    admin("/dev-admin/clock", {{"offsetMs", machineNow + serviceAhead - realNow}});
    const std::string machineDay = dateInZone(machineNow, kZone);
    const std::string serviceDay = dateInZone(machineNow + serviceAhead, kZone);
    ASSERT_NE(machineDay, serviceDay);

    Client client(port, signIn(), ClientPorts{.clock = &machine});
    std::string id;
    startWithTimer(client, id);
    ASSERT_TRUE(processEventsUntil([&] { return client.settled(); }));
    expectDeliveredOnce(client);
    EXPECT_EQ(atTheService(id).spentDate, serviceDay) << "the entry belongs to the service's day";

    WorkspaceDayStore day(*client.store, machine, nullptr);
    FakeShellBridge bridge;
    ShellApi shell{bridge};
    ui::DayViewModel view(day, shell);
    EXPECT_EQ(view.today().toStdString(), serviceDay);
    EXPECT_EQ(view.shownDay().toStdString(), serviceDay);
    EXPECT_TRUE(view.timerRunning());

    const auto reported = bridge.argsOf("set_timer");
    ASSERT_FALSE(reported.empty()) << "the day view hands the shell the running timer";
    const auto record = decodeRunningTimer(reported.back()["timer"]);
    ASSERT_TRUE(record.ok) << record.error;
    // Seconds old and of the day shown, so no day label and no minutes, whichever side of
    // midnight the machine is on.
    EXPECT_EQ(timerTitle(record.timer, machine.nowMs()), std::optional<std::string>("0:00"));
}

INSTANTIATE_TEST_SUITE_P(Offsets, ServiceClockTest, ::testing::Values(kHourMs, -kHourMs),
                         [](const auto& p) { return p.param > 0 ? "AnHourAhead" : "AnHourBehind"; });

} // namespace
} // namespace wrenfold::test
