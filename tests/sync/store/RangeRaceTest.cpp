// A range answer may have been made before changes that the service confirmed while it was on
// its way; it must not take those changes back.
#include "tests/sync/store/StoreFixture.h"

#include <gmock/gmock.h>

namespace wrenfold::test {
namespace {

using ::testing::NotNull;

enum class Step {
    Dispatch,         // the user starts (or creates) the entry; its command goes out
    SendRange,        // the days in view are asked for
    ConfirmByCommand, // the command's success answer carries the entry
    ConfirmByStream,  // a stream message carries the entry (made on another device)
    AnswerRange,      // the range answer arrives, without the entry and with no running timer
};

struct RaceCase {
    const char* name;
    bool running; // a started timer, or an entry created on a day in view
    std::vector<Step> steps;
    bool stays;
};

class RangeRaceTest : public StoreFixture, public ::testing::WithParamInterface<RaceCase> {
protected:
    FakeHttp::Exchange* stream = nullptr;

    void SetUp() override {
        stream = makeStartedWithStream();
        ASSERT_THAT(stream, NotNull());
        stream->data("data: {\"type\":\"hello\",\"serverTime\":1767225600000}\n\n");
        answerBootstrap(); // the hello's resync
    }

    nlohmann::json command(const std::string& id) const {
        if (GetParam().running) return startCommand(id);
        auto create = startCommand(id);
        create["type"] = "create";
        create["spentDate"] = "2026-01-07";
        create["durationSeconds"] = 600;
        return create;
    }

    // The service's copy of the new entry.
    TimeEntry serviceCopy(const std::string& id) const {
        auto entry = makeEntry(id, "2026-01-07");
        if (GetParam().running) entry.timerStartedAt = 1'767'225'000'000;
        return entry;
    }
};

TEST_P(RangeRaceTest, EntriesConfirmedAfterTheRequestWentOutStay) {
    const std::string id = store->newId();
    store->setRange("2026-01-05", "2026-01-11");
    answerRange({});
    for (Step step : GetParam().steps) {
        switch (step) {
        case Step::Dispatch: {
            auto result = store->dispatch(command(id));
            ASSERT_TRUE(result.ok) << result.message;
            break;
        }
        case Step::SendRange:
            store->setRange("2026-01-05", "2026-01-11");
            break;
        case Step::ConfirmByCommand:
            answerCommand(200, {{"entries", entriesJson({serviceCopy(id)})}});
            break;
        case Step::ConfirmByStream:
            stream->data(
                "data: " + nlohmann::json{{"type", "entries"}, {"entries", entriesJson({serviceCopy(id)})}}.dump() +
                "\n\n");
            break;
        case Step::AnswerRange:
            answerRange({});
            break;
        }
    }
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_EQ(visible(id) != nullptr, GetParam().stays);
    EXPECT_EQ(store->confirmed().find(id) != nullptr, GetParam().stays);
    if (GetParam().stays && GetParam().running) {
        ASSERT_TRUE(snapshot()->running.has_value());
        EXPECT_EQ(snapshot()->running->id, id);
    }
    // The next range answer is judged afresh: an entry it does not list is gone.
    store->setRange("2026-01-05", "2026-01-11");
    answerRange({});
    EXPECT_EQ(visible(id), nullptr);
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(
    Orderings, RangeRaceTest,
    ::testing::Values(
        RaceCase{
            "StartAcceptedWhileTheRangeIsOnItsWay", true, {Dispatch, SendRange, ConfirmByCommand, AnswerRange}, true},
        RaceCase{"StartSentAndAcceptedWhileTheRangeIsOnItsWay",
                 true,
                 {SendRange, Dispatch, ConfirmByCommand, AnswerRange},
                 true},
        RaceCase{
            "CreateAcceptedWhileTheRangeIsOnItsWay", false, {Dispatch, SendRange, ConfirmByCommand, AnswerRange}, true},
        RaceCase{"TimerStartedElsewhereWhileTheRangeIsOnItsWay", true, {SendRange, ConfirmByStream, AnswerRange}, true},
        RaceCase{
            "EntryCreatedElsewhereWhileTheRangeIsOnItsWay", false, {SendRange, ConfirmByStream, AnswerRange}, true},
        // Confirmed before the request went out: the answer is newer and decides.
        RaceCase{
            "StartAcceptedBeforeTheRangeWentOut", true, {Dispatch, ConfirmByCommand, SendRange, AnswerRange}, false},
        RaceCase{
            "CreateAcceptedBeforeTheRangeWentOut", false, {Dispatch, ConfirmByCommand, SendRange, AnswerRange}, false},
        RaceCase{"StreamedBeforeTheRangeWentOut", true, {ConfirmByStream, SendRange, AnswerRange}, false}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace wrenfold::test
