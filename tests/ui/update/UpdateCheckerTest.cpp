/*
 * Checks when the update checker asks for updates, what state it shows for each kind of answer,
 * and how an install runs through to the restart. A fake scheduler moves time by hand and a fake
 * shell bridge holds the checker's commands until the test answers them, so the order of timers,
 * answers and events is exact. A typical test finds an update through an answered check, starts
 * the install, feeds it progress events and answers the install command. The rid in the found
 * update ties these steps together, as the install sends it and progress events carry it.
 */
#include "ui/update/UpdateChecker.h"

#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeShellBridge.h"
#include "ui/bridge/UpdaterCommands.h"

#include <gtest/gtest.h>

namespace wrenfold {

// Stays outside the anonymous namespace so that GoogleTest can find it by argument-dependent
// lookup; a failed comparison then prints readable fields instead of raw bytes.
void PrintTo(const UpdateState& state, std::ostream* out) {
    *out << statusName(state.status) << " version=\"" << state.version << "\" notes=\"" << state.notes
         << "\" message=\"" << state.message << "\" mandatory=" << state.mandatory << " progress=" << state.progress;
}

namespace {

using nlohmann::json;
using Status = UpdateState::Status;

// Builds the shell's answer to a check that found an update. The extras are merged into the raw
// manifest before the body is taken from it, so {"notes": "Faster"} ends up in both, and without
// notes the body is empty. Tests give a second offer rid 8 to tell it from the default 7.
json handle(const char* version, const json& manifestExtra = json::object(), int rid = 7) {
    json raw = {{"version", version}, {"url", "https://u.example/a.tar.gz"}, {"signature", "c2ln"}};
    raw.update(manifestExtra);
    return {{"rid", rid},
            {"version", version},
            {"currentVersion", "1.0.0"},
            {"date", ""},
            {"body", raw.value("notes", "")},
            {"rawJson", raw}};
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    test::FakeScheduler scheduler;
    test::FakeShellBridge bridge;
    // Declared after the scheduler and the bridge it refers to, so it is destroyed before them.
    UpdateChecker checker{scheduler, bridge};
    // Must come before watching, whose callback appends to it: it then exists before the
    // subscription starts and is still there when it ends.
    std::vector<UpdateState> seen;
    Subscription watching = checker.onChange([this](const UpdateState& state) { seen.push_back(state); });

    Status status() const { return checker.state().status; }
    std::size_t checks() const { return bridge.countOf(updater::kCheck); }
    // ASSERT_TRUE leaves only this helper when no check is waiting; the calling test records the
    // failure and goes on.
    void answerCheck(BridgeAnswer answer) { ASSERT_TRUE(bridge.answerNext(updater::kCheck, std::move(answer))); }
    // The default rid is the one handle() gives, so plain calls belong to the update under
    // install. Finished carries no data, hence the null default.
    void progress(const char* event, json data = nullptr, int rid = 7) {
        bridge.emitEvent(updater::kProgressEvent, {{"rid", rid}, {"event", event}, {"data", data}});
    }
    // Runs a whole automatic check, from request to answer. An earlier check must not be left
    // waiting, or the answer could go to that one.
    void findUpdate(json found) {
        checker.checkForUpdate(false);
        answerCheck(BridgeAnswer::success(std::move(found)));
    }
};

TEST_F(UpdateCheckerTest, ChecksAfterTwentySecondsThenEverySixHoursFromStart) {
    checker.start();
    scheduler.advance(19'999);
    EXPECT_EQ(checks(), 0u);
    scheduler.advance(1);
    EXPECT_EQ(checks(), 1u);
    answerCheck(BridgeAnswer::success(nullptr));
    // The six hours count from start(), not from the first check, so the 20,000 ms already spent
    // are taken off; the extra 1 stops just short of the due time.
    scheduler.advance(21'600'000 - 20'000 - 1);
    EXPECT_EQ(checks(), 1u);
    scheduler.advance(1);
    EXPECT_EQ(checks(), 2u);
    // The second check is left unanswered on purpose of the count: the third goes out on time all
    // the same.
    scheduler.advance(21'600'000);
    EXPECT_EQ(checks(), 3u);
    // An automatic check that finds nothing shows nothing.
    EXPECT_TRUE(seen.empty());
}

TEST_F(UpdateCheckerTest, GoingAwayCancelsTimersAndSubscription) {
    {
        UpdateChecker shortLived{scheduler, bridge};
        shortLived.start();
        EXPECT_EQ(bridge.listenerCount("tray-action"), 1u);
        // One timer for the first check and one for the repeating checks. The fixture's own
        // checker is never started here, so it adds neither a timer nor a listener.
        EXPECT_EQ(scheduler.pendingCount(), 2u);
    }
    EXPECT_EQ(bridge.listenerCount("tray-action"), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(UpdateCheckerTest, OutsideTheShellNothingHappens) {
    // The checker already exists at this point, so it has to ask about the shell in start() and
    // checkForUpdate(), not just when constructed.
    bridge.setInsideShell(false);
    checker.start();
    checker.checkForUpdate(true);
    scheduler.advance(24 * 3'600'000);
    EXPECT_EQ(checks(), 0u);
    EXPECT_EQ(status(), Status::Idle);
}

TEST_F(UpdateCheckerTest, ManualCheckFindingNothingShowsCurrentForFourSeconds) {
    checker.start();
    bridge.emitEvent("tray-action", "check-updates");
    EXPECT_EQ(status(), Status::Checking);
    answerCheck(BridgeAnswer::success(nullptr));
    EXPECT_EQ(status(), Status::Current);
    scheduler.advance(3'999);
    EXPECT_EQ(status(), Status::Current);
    scheduler.advance(1);
    EXPECT_EQ(status(), Status::Idle);
}

TEST_F(UpdateCheckerTest, CurrentEndsOnlyIfStillCurrent) {
    checker.checkForUpdate(true);
    answerCheck(BridgeAnswer::success(nullptr));
    // The four-second timer of the first check is still running when the update is found after
    // 1,000 ms. The 3,000 ms below bring it due at 4,000, and it must not wipe the offer.
    scheduler.advance(1'000);
    findUpdate(handle("1.1.0"));
    scheduler.advance(3'000);
    EXPECT_EQ(status(), Status::Available);
}

TEST_F(UpdateCheckerTest, OtherTrayActionsAreNotChecks) {
    checker.start();
    // Only the bare string "check-updates" asks for a check; the last payload holds the same text
    // inside an object and must not count.
    for (const json& payload : {json("stop"), json("toggle"), json(nullptr), json({{"action", "check-updates"}})}) {
        bridge.emitEvent("tray-action", payload);
    }
    EXPECT_EQ(checks(), 0u);
}

struct FoundCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    json manifestExtra;
    bool mandatory;
    const char* notes;
};

class UpdateFoundTest : public UpdateCheckerTest, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(UpdateFoundTest, AvailableWithMandatoryOnlyForJsonTrue) {
    // The second round starts with the offer of the first still on screen, so the manual check
    // must end in the same state from there too.
    for (const bool manual : {false, true}) {
        checker.checkForUpdate(manual);
        answerCheck(BridgeAnswer::success(handle("1.2.0", GetParam().manifestExtra)));
        EXPECT_EQ(checker.state(),
                  (UpdateState{Status::Available, "1.2.0", GetParam().notes, "", GetParam().mandatory, 0}))
            << "manual " << manual;
    }
}

INSTANTIATE_TEST_SUITE_P(Manifests, UpdateFoundTest,
                         ::testing::Values(FoundCase{"Absent", json::object(), false, ""},
                                           FoundCase{"True", {{"mandatory", true}}, true, ""},
                                           FoundCase{"False", {{"mandatory", false}}, false, ""},
                                           FoundCase{"Text", {{"mandatory", "true"}}, false, ""},
                                           FoundCase{"One", {{"mandatory", 1}}, false, ""},
                                           FoundCase{"Notes", {{"notes", "Faster"}}, false, "Faster"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateCheckerTest, FailedChecks) {
    findUpdate(handle("1.2.0"));
    // Automatic: nothing shown, the state stays.
    checker.checkForUpdate(false);
    answerCheck(BridgeAnswer::failure("Connection refused"));
    EXPECT_EQ(status(), Status::Available);
    // Manual: the message, not mandatory; the latest update stays for installing.
    checker.checkForUpdate(true);
    answerCheck(BridgeAnswer::failure("Could not fetch a valid release JSON from the remote"));
    EXPECT_EQ(checker.state(),
              (UpdateState{Status::Error, "", "", "Could not fetch a valid release JSON from the remote", false, 0}));
    // The error state carries no version any more, yet the update found at the start can still be
    // installed from it.
    checker.installUpdate();
    EXPECT_EQ(status(), Status::Installing);
}

// What a check does while a mandatory update is on screen: the overlay stays until the update
// is installed, a manual check's failure is shown under its button, and a newer offer replaces
// the update to install, still as mandatory.
struct MandatoryCase {
    const char* name;
    bool manual;
    BridgeAnswer answer;
    // The state expected once the check is answered, and again after a dismiss and after the time
    // for showing "current" has passed.
    UpdateState after;
    // The rid the install must send: 7 while the first update is kept, 8 once a newer offer has
    // replaced it.
    int installsRid;
};

void PrintTo(const MandatoryCase& c, std::ostream* out) { *out << c.name; }

class MandatoryUpdateTest : public UpdateCheckerTest, public ::testing::WithParamInterface<MandatoryCase> {};

TEST_P(MandatoryUpdateTest, StaysOnScreenThroughChecks) {
    const MandatoryCase& c = GetParam();
    findUpdate(handle("1.2.0", {{"mandatory", true}}));
    // Drops the state change from finding the update, so that seen shows only what starting the
    // check does. Not even a manual check may switch to Checking here.
    seen.clear();
    checker.checkForUpdate(c.manual);
    EXPECT_TRUE(seen.empty()) << "the overlay gave way to " << statusName(checker.state().status);
    answerCheck(c.answer);
    EXPECT_EQ(checker.state(), c.after);
    checker.dismiss();
    EXPECT_EQ(checker.state(), c.after);
    // A manual check that finds nothing normally shows "current" and then goes idle. Letting that
    // time pass proves that no such timer takes the overlay down.
    scheduler.advance(UpdateChecker::kCurrentShownMs);
    EXPECT_EQ(checker.state(), c.after);
    // Must work from the error state as well, which is where the ManualFails case stands.
    checker.installUpdate();
    EXPECT_TRUE(checker.state().mandatory);
    ASSERT_EQ(bridge.countOf(updater::kDownloadAndInstall), 1u);
    EXPECT_EQ(bridge.argsOf(updater::kDownloadAndInstall).at(0), (json{{"rid", c.installsRid}}));
}

// The untouched overlay for version 1.2.0, expected after a failed automatic check and after
// either kind of check that finds nothing.
const UpdateState kMandatory120{Status::Available, "1.2.0", "", "", true, 0};

INSTANTIATE_TEST_SUITE_P(
    Checks, MandatoryUpdateTest,
    ::testing::Values(
        MandatoryCase{
            "ManualFails", true, BridgeAnswer::failure("offline"), {Status::Error, "", "", "offline", true, 0}, 7},
        MandatoryCase{"AutomaticFails", false, BridgeAnswer::failure("offline"), kMandatory120, 7},
        MandatoryCase{"ManualFindsNothing", true, BridgeAnswer::success(nullptr), kMandatory120, 7},
        MandatoryCase{"AutomaticFindsNothing", false, BridgeAnswer::success(nullptr), kMandatory120, 7},
        MandatoryCase{"NewerMandatory",
                      false,
                      BridgeAnswer::success(handle("1.3.0", {{"mandatory", true}}, 8)),
                      {Status::Available, "1.3.0", "", "", true, 0},
                      8},
        MandatoryCase{"NewerOptional",
                      true,
                      BridgeAnswer::success(handle("1.3.0", json::object(), 8)),
                      {Status::Available, "1.3.0", "", "", true, 0},
                      8}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateCheckerTest, FailedMandatoryInstallThenFailedCheckKeepsTheOverlay) {
    findUpdate(handle("1.2.0", {{"mandatory", true}}));
    checker.installUpdate();
    ASSERT_TRUE(bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::failure("install failed")));
    checker.checkForUpdate(true);
    // While the manual check is running the old install error stays up; only the check's own
    // failure replaces the message.
    EXPECT_EQ(checker.state(), (UpdateState{Status::Error, "", "", "install failed", true, 0}));
    answerCheck(BridgeAnswer::failure("offline"));
    EXPECT_EQ(checker.state(), (UpdateState{Status::Error, "", "", "offline", true, 0}));
    // The same update found again brings back its version and button.
    findUpdate(handle("1.2.0", {{"mandatory", true}}));
    EXPECT_EQ(checker.state(), kMandatory120);
}

// An install under way is not disturbed by checks: none starts, and the answer of one that
// started before it changes nothing on screen but the update a retry installs.
TEST_F(UpdateCheckerTest, ChecksLeaveAnInstallUnderWayAlone) {
    checker.start();
    findUpdate(handle("1.2.0"));
    // Left unanswered on purpose, so that its answer arrives in the middle of the install.
    checker.checkForUpdate(false);
    checker.installUpdate();
    checker.checkForUpdate(true);
    scheduler.advance(UpdateChecker::kCheckEveryMs);
    // The two are the one from findUpdate and the one left waiting. Neither the manual request nor
    // the timers that came due during the install added another.
    EXPECT_EQ(checks(), 2u);
    EXPECT_EQ(checker.state(), (UpdateState{Status::Installing, "1.2.0", "", "", false, 0}));
    answerCheck(BridgeAnswer::success(handle("1.2.1", json::object(), 8)));
    EXPECT_EQ(checker.state(), (UpdateState{Status::Installing, "1.2.0", "", "", false, 0}));
    // These events carry rid 7, the download that is running, although the answer above has
    // already brought rid 8. They must still count: 5 of 10 gives 0.5.
    progress("Started", {{"contentLength", 10}});
    progress("Progress", {{"chunkLength", 5}});
    EXPECT_DOUBLE_EQ(checker.state().progress, 0.5);
    ASSERT_TRUE(bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::failure("x")));
    checker.installUpdate();
    // Index 1 is the second install command; the retry takes the newer update that arrived while
    // the first was running.
    EXPECT_EQ(bridge.argsOf(updater::kDownloadAndInstall).at(1), (json{{"rid", 8}}));
}

TEST_F(UpdateCheckerTest, InstallCountsProgressThenRestarts) {
    findUpdate(handle("1.2.0"));
    checker.installUpdate();
    EXPECT_EQ(checker.state(), (UpdateState{Status::Installing, "1.2.0", "", "", false, 0}));
    ASSERT_EQ(bridge.argsOf(updater::kDownloadAndInstall).at(0), (json{{"rid", 7}}));
    progress("Started", {{"contentLength", 400}});
    // Chunk lengths are added up against the content length: 100 of 400 is 0.25, and the later 300
    // makes it 400 of 400, or 1.0. The chunk sent for rid 8 in between must not be added.
    progress("Progress", {{"chunkLength", 100}});
    EXPECT_DOUBLE_EQ(checker.state().progress, 0.25);
    progress("Progress", {{"chunkLength", 100}}, 8); // another download's
    EXPECT_DOUBLE_EQ(checker.state().progress, 0.25);
    progress("Progress", {{"chunkLength", 300}});
    EXPECT_DOUBLE_EQ(checker.state().progress, 1.0);
    // The end of the download is not the end of the install: the restart waits for the install
    // command itself to succeed.
    progress("Finished");
    EXPECT_EQ(bridge.countOf(updater::kRestart), 0u);
    ASSERT_TRUE(bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::success()));
    EXPECT_EQ(bridge.countOf(updater::kRestart), 1u);
}

TEST_F(UpdateCheckerTest, UnknownLengthShowsZeroUntilFinished) {
    findUpdate(handle("1.2.0"));
    checker.installUpdate();
    // Without a total there is nothing to divide by, so the 5,000 bytes leave progress at 0 and
    // only Finished moves it to 1.
    progress("Started", {{"contentLength", nullptr}});
    progress("Progress", {{"chunkLength", 5000}});
    EXPECT_DOUBLE_EQ(checker.state().progress, 0.0);
    progress("Finished");
    EXPECT_DOUBLE_EQ(checker.state().progress, 1.0);
}

TEST_F(UpdateCheckerTest, FailedInstallKeepsMandatoryAndTheUpdate) {
    findUpdate(handle("1.2.0", {{"mandatory", true}}));
    checker.installUpdate();
    EXPECT_TRUE(checker.state().mandatory);
    ASSERT_TRUE(
        bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::failure("The signature verification failed")));
    EXPECT_EQ(checker.state(), (UpdateState{Status::Error, "", "", "The signature verification failed", true, 0}));
    EXPECT_EQ(bridge.countOf(updater::kRestart), 0u);
    // The overlay has no way to close; the install can be tried again.
    checker.dismiss();
    EXPECT_EQ(status(), Status::Error);
    checker.installUpdate();
    EXPECT_EQ(bridge.countOf(updater::kDownloadAndInstall), 2u);
}

TEST_F(UpdateCheckerTest, FailedRestartIsShown) {
    findUpdate(handle("1.2.0"));
    checker.installUpdate();
    ASSERT_TRUE(bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::success()));
    // The install has succeeded by now, so the error shown can only come from the restart command.
    ASSERT_TRUE(bridge.answerNext(updater::kRestart, BridgeAnswer::failure("cannot restart")));
    EXPECT_EQ(checker.state(), (UpdateState{Status::Error, "", "", "cannot restart", false, 0}));
}

TEST_F(UpdateCheckerTest, InstallWithoutUpdateOrTwiceDoesNothing) {
    checker.installUpdate();
    EXPECT_EQ(bridge.countOf(updater::kDownloadAndInstall), 0u);
    findUpdate(handle("1.2.0"));
    checker.installUpdate();
    // The first install is still unanswered, so this second call must not send another command.
    checker.installUpdate();
    EXPECT_EQ(bridge.countOf(updater::kDownloadAndInstall), 1u);
    // A check that then finds nothing forgets the update.
    ASSERT_TRUE(bridge.answerNext(updater::kDownloadAndInstall, BridgeAnswer::failure("x")));
    checker.checkForUpdate(false);
    answerCheck(BridgeAnswer::success(nullptr));
    checker.installUpdate();
    EXPECT_EQ(bridge.countOf(updater::kDownloadAndInstall), 1u);
}

// An offer the service no longer makes is not left on screen with a button that does nothing.
TEST_F(UpdateCheckerTest, AnOfferWithdrawnByAnAutomaticCheckLeavesTheBanner) {
    findUpdate(handle("1.2.0"));
    ASSERT_EQ(status(), Status::Available);
    checker.checkForUpdate(false);
    answerCheck(BridgeAnswer::success(nullptr));
    // Compared with a default state, so the version and notes of the withdrawn offer must be gone
    // as well, not just the status.
    EXPECT_EQ(checker.state(), UpdateState{});
    checker.installUpdate();
    EXPECT_EQ(bridge.countOf(updater::kDownloadAndInstall), 0u);
    // Offered again, it shows again and installs.
    findUpdate(handle("1.2.0"));
    EXPECT_EQ(status(), Status::Available);
    checker.installUpdate();
    EXPECT_EQ(bridge.countOf(updater::kDownloadAndInstall), 1u);
}

TEST_F(UpdateCheckerTest, DismissHidesAnOptionalUpdateUntilTheNextCheck) {
    findUpdate(handle("1.2.0"));
    checker.dismiss();
    EXPECT_EQ(status(), Status::Idle);
    scheduler.advance(1);
    // The very same version shows again, so a dismissal is not remembered against it.
    findUpdate(handle("1.2.0"));
    EXPECT_EQ(status(), Status::Available);
}

// Without the guard, the gone checker would show "current" and start its four-second timer.
TEST_F(UpdateCheckerTest, AnswersAfterTheCheckerWentAwayAreIgnored) {
    // Uses a checker of its own, which can be destroyed while the bridge still holds its
    // unanswered check. The fixture's checker stays unstarted, so a timer left over at the end
    // could only come from the late answer.
    auto shortLived = std::make_unique<UpdateChecker>(scheduler, bridge);
    shortLived->checkForUpdate(true);
    shortLived.reset();
    answerCheck(BridgeAnswer::success(nullptr));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace wrenfold
