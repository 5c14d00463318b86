/*
 * Tests applyEntryCommand, which takes an entry state, a command and a context and returns a new
 * state or a refusal. The refusal suites share one test body and differ only in their rows; the
 * tests after them cover commands that change nothing and what accepted commands write. Most
 * expectations build on fixture entries with 600 counted seconds and version 3, and on the fixed
 * instant kNow. The last tests replay a whole queue as the store does and check the helpers
 * stopEntry and isValidEntryDuration.
 */
#include "core/ApplyEntryCommand.h"

#include <gtest/gtest.h>

#include "tests/core/EntryFixtures.h"

namespace wrenfold {
namespace {

using namespace testing_support;

// The exact wording is part of what is tested: WorkspaceStore::dispatch passes the message of a
// refused command on to its caller.
const char* const kIdExists = "Entry id already exists";
const char* const kInvalidDate = "Invalid date";
const char* const kDayLocked = "That day is locked";
const char* const kNotFound = "Entry not found";
const char* const kEntryLocked = "Entry is locked";
const char* const kConflict = "Entry changed on another device";
// Locks have three messages: kDayLocked for the day of a new entry, kEntryLocked for an existing
// entry, and this one for the day an edit would move an entry to.
const char* const kTargetDayLocked = "Target day is locked";
const char* const kBadDuration = "Duration must be between 0:00 and 24:00";

// isDateLocked stays unset, which means that no day is locked; tests that need a locked day add
// the predicate themselves. The user and workspace ids reappear in the entry that the start test
// expects.
CommandContext contextAt(std::int64_t now, std::string timezone = "UTC") {
    CommandContext context;
    context.nowMs = now;
    context.userId = "u-1";
    context.workspaceId = "ws-1";
    context.timezone = std::move(timezone);
    return context;
}

// With the default argument the date is absent, and the command falls back to today in the
// context's time zone. The work item is left unset too, so the new entry is expected to have none.
StartCommand start(std::string id, PatchField<std::string> spentDate = {}) {
    StartCommand c;
    c.entryId = std::move(id);
    c.projectId = "p-2";
    c.taskId = "t-2";
    c.notes = "Planning";
    c.billable = true;
    c.spentDate = std::move(spentDate);
    return c;
}

// The seconds are a double so that rows can pass a fraction such as 90.5, which the command has to
// refuse and an integer parameter would cut to 90.
CreateCommand create(std::string id, std::string spentDate, double seconds) {
    CreateCommand c;
    c.entryId = std::move(id);
    c.projectId = "p-3";
    c.taskId = "t-3";
    c.workItemId = std::string("wi-3");
    c.notes = "Review";
    c.billable = false;
    c.spentDate = std::move(spentDate);
    c.durationSeconds = seconds;
    return c;
}

// Fixture entries have version 3, so an expected version of 3 passes the version check and 2 is
// stale.
EditCommand edit(std::string id, std::int64_t expectedVersion, EntryPatch patch) {
    return EditCommand{std::move(id), expectedVersion, std::move(patch)};
}

// Only the duration is present in this patch. A PatchField can be absent, null or hold a value,
// and the Edit rows use a null here to show that a duration cannot be cleared.
EntryPatch durationPatch(PatchField<double> seconds) {
    EntryPatch p;
    p.durationSeconds = seconds;
    return p;
}

EntryPatch datePatch(PatchField<std::string> day) {
    EntryPatch p;
    p.spentDate = std::move(day);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Refusals: the first failing check decides, and the input state comes back untouched.

struct RefusalCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within its
    // suite and made of letters and digits.
    const char* name;
    std::vector<TimeEntry> entries;
    EntryCommand command;
    const char* lockedDay; // the day the predicate locks, or null for no predicate
    CommandErrorCode code;
    const char* message;
    const char* attachedEntry; // id of the input entry carried by the error, or null
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// Every row must be refused. Where a row breaks two rules at once, the expected message tells
// which of the two checks has to come first.
TEST_P(Refusal, FirstFailingCheckDecides) {
    const RefusalCase& c = GetParam();
    // Kept const and under its own name, because the last expectation compares the returned state
    // with it.
    const EntryState input(c.entries);
    CommandContext context = contextAt(kNow);
    // A row without a lock leaves the predicate unset; building a std::string from the null
    // pointer would be undefined behaviour.
    if (c.lockedDay != nullptr) {
        // The lambda owns a std::string, so the comparison is by text and not by pointer.
        context.isDateLocked = [day = std::string(c.lockedDay)](std::string_view d) { return d == day; };
    }
    const CommandResult result = applyEntryCommand(input, c.command, context);
    ASSERT_FALSE(result.ok);
    ASSERT_TRUE(result.error.has_value());
    // Comparing the names makes a mismatch print as words instead of a bare enum value.
    EXPECT_EQ(commandErrorCodeName(result.error->code), commandErrorCodeName(c.code));
    EXPECT_EQ(result.error->message, c.message);
    if (c.attachedEntry != nullptr) {
        ASSERT_TRUE(result.error->entry.has_value());
        // The error carries the entry as it stood in the input, so the caller can see what its
        // command ran into. In these suites conflicts and locks on an existing entry carry one,
        // while invalid input and missing entries do not.
        EXPECT_EQ(*result.error->entry, *input.find(c.attachedEntry));
    } else {
        EXPECT_FALSE(result.error->entry.has_value());
    }
    EXPECT_TRUE(result.changed.empty());
    // A refusal hands the state back whole. The store's replay relies on it: it takes result.state
    // without looking at ok.
    EXPECT_EQ(result.state, input);
}

// Named nulls keep the two pointer columns of the rows apart: no locked day, and no entry attached
// to the error.
const char* const kNoLock = nullptr;
const char* const kNoEntry = nullptr;

// The order is id, date, lock. A soft-deleted entry still occupies its id. 2024-02-30 is well
// formed but no real day, while 2024-2-3 is a real day without its zeros; both are refused.
// dateCheckedBeforeLock locks the very text it passes, so checking the lock first would answer
// Locked instead. lockedToday gives no date and is still refused, because the command falls back
// to 2023-11-14, the day of kNow in UTC.
INSTANTIATE_TEST_SUITE_P(
    Start, Refusal,
    testing::Values(
        RefusalCase{
            "idOfLiveEntry", {makeEntry("n")}, start("n"), kNoLock, CommandErrorCode::Invalid, kIdExists, kNoEntry},
        RefusalCase{"idOfDeletedEntry",
                    {deletedEntry("n")},
                    start("n"),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kIdExists,
                    kNoEntry},
        RefusalCase{"idCheckedBeforeDate",
                    {makeEntry("n")},
                    start("n", std::string("2024-02-30")),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kIdExists,
                    kNoEntry},
        RefusalCase{"impossibleDate",
                    {},
                    start("n", std::string("2024-02-30")),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"unpaddedDate",
                    {},
                    start("n", std::string("2024-2-3")),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"dateCheckedBeforeLock",
                    {},
                    start("n", std::string("2024-2-3")),
                    "2024-2-3",
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"lockedGivenDay",
                    {},
                    start("n", std::string("2023-11-01")),
                    "2023-11-01",
                    CommandErrorCode::Locked,
                    kDayLocked,
                    kNoEntry},
        RefusalCase{"lockedToday", {}, start("n"), "2023-11-14", CommandErrorCode::Locked, kDayLocked, kNoEntry}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// To a restart a soft-deleted entry is as good as missing. A lock can come from the entry's own
// lockedReason or from the predicate for its day, 2023-11-14; both give the same message and
// attach the entry.
INSTANTIATE_TEST_SUITE_P(
    Restart, Refusal,
    testing::Values(
        RefusalCase{
            "missing", {makeEntry("a")}, RestartCommand{"b"}, kNoLock, CommandErrorCode::NotFound, kNotFound, kNoEntry},
        RefusalCase{"deleted",
                    {deletedEntry("a")},
                    RestartCommand{"a"},
                    kNoLock,
                    CommandErrorCode::NotFound,
                    kNotFound,
                    kNoEntry},
        RefusalCase{"lockedByReason",
                    {lockedEntry("a")},
                    RestartCommand{"a"},
                    kNoLock,
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"},
        RefusalCase{"lockedByDay",
                    {makeEntry("a")},
                    RestartCommand{"a"},
                    "2023-11-14",
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"},
        RefusalCase{"lockCheckedBeforeRunning",
                    {makeEntry("a",
                               [](TimeEntry& e) {
                                   // With its timer running, this entry would make the restart a
                                   // noop. Expecting Locked shows that the lock is checked before
                                   // that shortcut.
                                   e.timerStartedAt = kNow - 10;
                                   e.lockedReason = "approved";
                               })},
                    RestartCommand{"a"},
                    kNoLock,
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// A missing entry is the only refusal listed for a stop. Locks do not prevent it, and stopping an
// entry that is already stopped is a noop, even a deleted one; later tests cover both.
INSTANTIATE_TEST_SUITE_P(
    Stop, Refusal,
    testing::Values(RefusalCase{
        "missing", {makeEntry("a")}, StopCommand{"b"}, kNoLock, CommandErrorCode::NotFound, kNotFound, kNoEntry}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// The rows fix the order: existence, version, the entry's own lock, date, duration.
// staleVersionBeforeLock expects version 2 of a locked entry at version 3 and must report the
// conflict. In targetDayLocked the predicate locks 2023-11-01 while the entry lies on 2023-11-14,
// so its own lock check passes and only the move is refused. A null date or duration is invalid
// and does not clear the member. 86401, -1 and 90.5 seconds each break one duration rule: at most
// a day, not negative, whole seconds.
INSTANTIATE_TEST_SUITE_P(
    Edit, Refusal,
    testing::Values(
        RefusalCase{"missing", {}, edit("a", 3, {}), kNoLock, CommandErrorCode::NotFound, kNotFound, kNoEntry},
        RefusalCase{
            "deleted", {deletedEntry("a")}, edit("a", 3, {}), kNoLock, CommandErrorCode::NotFound, kNotFound, kNoEntry},
        RefusalCase{"staleVersion",
                    {makeEntry("a")},
                    edit("a", 2, {}),
                    kNoLock,
                    CommandErrorCode::VersionConflict,
                    kConflict,
                    "a"},
        RefusalCase{"staleVersionBeforeLock",
                    {lockedEntry("a")},
                    edit("a", 2, {}),
                    kNoLock,
                    CommandErrorCode::VersionConflict,
                    kConflict,
                    "a"},
        RefusalCase{"locked",
                    {lockedEntry("a", "submitted")},
                    edit("a", 3, {}),
                    kNoLock,
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"},
        RefusalCase{"lockBeforeDate",
                    {lockedEntry("a")},
                    edit("a", 3, datePatch(PatchField<std::string>::null())),
                    kNoLock,
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"},
        RefusalCase{"nullDate",
                    {makeEntry("a")},
                    edit("a", 3, datePatch(PatchField<std::string>::null())),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"badDate",
                    {makeEntry("a")},
                    edit("a", 3, datePatch(std::string("2024-13-01"))),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"targetDayLocked",
                    {makeEntry("a")},
                    edit("a", 3, datePatch(std::string("2023-11-01"))),
                    "2023-11-01",
                    CommandErrorCode::Locked,
                    kTargetDayLocked,
                    "a"},
        RefusalCase{"dateBeforeDuration",
                    {makeEntry("a")},
                    edit("a", 3,
                         [] {
                             // Both members are wrong, an unpadded date and a fraction of a
                             // second. The answer has to be about the date, which is checked
                             // first.
                             EntryPatch p = datePatch(std::string("2024-2-3"));
                             p.durationSeconds = 90.5;
                             return p;
                         }()),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"durationTooLong",
                    {makeEntry("a")},
                    edit("a", 3, durationPatch(86401.0)),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry},
        RefusalCase{"durationNegative",
                    {makeEntry("a")},
                    edit("a", 3, durationPatch(-1.0)),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry},
        RefusalCase{"durationFraction",
                    {makeEntry("a")},
                    edit("a", 3, durationPatch(90.5)),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry},
        RefusalCase{"durationNull",
                    {makeEntry("a")},
                    edit("a", 3, durationPatch(PatchField<double>::null())),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// The expected version has to match exactly: against an entry at version 3, both 4 and 1 are
// conflicts. Deleting twice is NotFound and not a noop, so a repeated delete is refused. As with
// edits, the version is checked before the lock, and the lock may come from the reason or from the
// day.
INSTANTIATE_TEST_SUITE_P(
    Delete, Refusal,
    testing::Values(
        RefusalCase{"missing", {}, DeleteCommand{"a", 3}, kNoLock, CommandErrorCode::NotFound, kNotFound, kNoEntry},
        RefusalCase{"alreadyDeleted",
                    {deletedEntry("a")},
                    DeleteCommand{"a", 3},
                    kNoLock,
                    CommandErrorCode::NotFound,
                    kNotFound,
                    kNoEntry},
        RefusalCase{"staleVersion",
                    {makeEntry("a")},
                    DeleteCommand{"a", 4},
                    kNoLock,
                    CommandErrorCode::VersionConflict,
                    kConflict,
                    "a"},
        RefusalCase{"staleVersionBeforeLock",
                    {lockedEntry("a")},
                    DeleteCommand{"a", 1},
                    kNoLock,
                    CommandErrorCode::VersionConflict,
                    kConflict,
                    "a"},
        RefusalCase{
            "locked", {lockedEntry("a")}, DeleteCommand{"a", 3}, kNoLock, CommandErrorCode::Locked, kEntryLocked, "a"},
        RefusalCase{"dayLocked",
                    {makeEntry("a")},
                    DeleteCommand{"a", 3},
                    "2023-11-14",
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// A restore carries no version, so a conflict cannot occur. What remains is an id that does not
// exist and a lock on the deleted entry.
INSTANTIATE_TEST_SUITE_P(
    Restore, Refusal,
    testing::Values(
        RefusalCase{"missing", {}, RestoreCommand{"a"}, kNoLock, CommandErrorCode::NotFound, kNotFound, kNoEntry},
        RefusalCase{"locked",
                    {makeEntry("a",
                               [](TimeEntry& e) {
                                   // The entry has to be deleted for its lock to count: restoring
                                   // a live locked entry is accepted as a noop, as the noop test
                                   // shows.
                                   e.deletedAt = kNow - 1;
                                   e.lockedReason = "invoiced";
                               })},
                    RestoreCommand{"a"},
                    kNoLock,
                    CommandErrorCode::Locked,
                    kEntryLocked,
                    "a"}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// The order is date, duration, lock. dateBeforeDuration passes 2024-2-3 with 90.5 seconds and gets
// the date error; durationBeforeLock passes -1 on a locked day and gets the duration error. An id
// is taken even when its entry is deleted, as with a start. The limit is one day: 86401 is a
// second too long, while a later test creates an entry with 86400.
INSTANTIATE_TEST_SUITE_P(
    Create, Refusal,
    testing::Values(
        RefusalCase{"idOfDeletedEntry",
                    {deletedEntry("n")},
                    create("n", "2023-11-10", 60),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kIdExists,
                    kNoEntry},
        RefusalCase{
            "badDate", {}, create("n", "2024-02-30", 60), kNoLock, CommandErrorCode::Invalid, kInvalidDate, kNoEntry},
        RefusalCase{"dateBeforeDuration",
                    {},
                    create("n", "2024-2-3", 90.5),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kInvalidDate,
                    kNoEntry},
        RefusalCase{"tooLong",
                    {},
                    create("n", "2023-11-10", 86401),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry},
        RefusalCase{
            "negative", {}, create("n", "2023-11-10", -1), kNoLock, CommandErrorCode::Invalid, kBadDuration, kNoEntry},
        RefusalCase{"fraction",
                    {},
                    create("n", "2023-11-10", 90.5),
                    kNoLock,
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry},
        RefusalCase{"durationBeforeLock",
                    {},
                    create("n", "2023-11-10", -1),
                    "2023-11-10",
                    CommandErrorCode::Invalid,
                    kBadDuration,
                    kNoEntry},
        RefusalCase{"dayLocked",
                    {},
                    create("n", "2023-11-10", 60),
                    "2023-11-10",
                    CommandErrorCode::Locked,
                    kDayLocked,
                    kNoEntry}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// A command that could not be decoded carries its own message, which comes back unchanged under
// the code Invalid. It is refused like any other, so one such item in the queue does not break a
// replay.
INSTANTIATE_TEST_SUITE_P(Malformed, Refusal,
                         testing::Values(RefusalCase{"unknownType",
                                                     {makeEntry("a")},
                                                     MalformedCommand{"split", "Unknown command type \"split\""},
                                                     kNoLock,
                                                     CommandErrorCode::Invalid,
                                                     "Unknown command type \"split\"",
                                                     kNoEntry}),
                         [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// Accepted commands that change nothing.

TEST(ApplyEntryCommand, NoopsLeaveTheStateAsItWas) {
    // A noop is accepted: ok and noop are both true, there is no error, and the list of changed
    // entries is empty.
    struct Case {
        const char* name;
        std::vector<TimeEntry> entries;
        EntryCommand command;
    };
    // A stop finds a soft-deleted entry, where a restart would answer NotFound. Restarting an
    // entry that has run for 5 s neither counts those seconds nor moves its timer.
    // restoreLiveEvenWhenLocked shows that a restore looks at whether the entry is deleted before
    // it looks at the lock.
    const Case cases[] = {
        {"stopStopped", {makeEntry("a")}, StopCommand{"a"}},
        {"stopDeletedStopped", {deletedEntry("a")}, StopCommand{"a"}},
        {"restartRunning", {runningEntryStartedAt("a", kNow - 5000)}, RestartCommand{"a"}},
        {"restoreLive", {makeEntry("a")}, RestoreCommand{"a"}},
        {"restoreLiveEvenWhenLocked", {lockedEntry("a")}, RestoreCommand{"a"}},
    };
    for (const Case& c : cases) {
        const EntryState input(c.entries);
        const CommandResult result = applyEntryCommand(input, c.command, contextAt(kNow));
        EXPECT_TRUE(result.ok) << c.name;
        EXPECT_TRUE(result.noop) << c.name;
        EXPECT_FALSE(result.error.has_value()) << c.name;
        EXPECT_TRUE(result.changed.empty()) << c.name;
        // Comparing whole states also catches a silent change that the list of changed entries
        // fails to mention.
        EXPECT_EQ(result.state, input) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Accepted commands: what they write.

std::vector<std::string> changedIds(const CommandResult& result) {
    // Keeps the order of the list, which the tests rely on: entries stopped along the way come
    // before the one the command is about.
    std::vector<std::string> ids;
    for (const TimeEntry& e : result.changed) {
        ids.push_back(e.id);
    }
    return ids;
}

// Gives the order inside the state, which can differ from the order of the changes: the restart
// test changes a then b while the state holds b then a.
std::vector<std::string> stateIds(const EntryState& state) {
    std::vector<std::string> ids;
    for (const TimeEntry& e : state.entries()) {
        ids.push_back(e.id);
    }
    return ids;
}

// The result's state holds exactly the changed values.
void expectChangedMatchesState(const CommandResult& result) {
    // ASSERT_NE returns only from this helper and needs it to be void; it keeps the line below
    // from dereferencing null.
    for (const TimeEntry& e : result.changed) {
        ASSERT_NE(result.state.find(e.id), nullptr);
        EXPECT_EQ(*result.state.find(e.id), e);
    }
}

// Follows one start through everything it touches: the entry that was running, the bystander b,
// the new entry and the untouched input.
TEST(ApplyStart, StopsTheRunningEntryThenAddsTheNewOneAtTheEnd) {
    // Started 1.5 s ago: the stopped span counts 2 seconds.
    const EntryState input({runningEntryStartedAt("a", kNow - 1500), makeEntry("b")});
    const CommandResult result = applyEntryCommand(input, start("n"), contextAt(kNow));
    ASSERT_TRUE(result.ok);
    EXPECT_FALSE(result.noop);
    EXPECT_EQ(changedIds(result), (std::vector<std::string>{"a", "n"}));
    // The stopped entry keeps its place, b is not among the changes, and the new entry goes to the
    // end.
    EXPECT_EQ(stateIds(result.state), (std::vector<std::string>{"a", "b", "n"}));
    expectChangedMatchesState(result);

    const TimeEntry& stopped = result.changed[0];
    // 600 seconds were already counted; the open span of 1500 ms is 1.5 s and rounds up to 2,
    // which makes 602.
    EXPECT_EQ(stopped.accumulatedSeconds, 602);
    EXPECT_FALSE(stopped.timerStartedAt.has_value());
    EXPECT_EQ(stopped.version, 4);
    EXPECT_EQ(stopped.updatedAt, kNow);

    // Spelling out the whole entry and comparing it once makes any unexpected value fail,
    // including those a start has to leave empty.
    TimeEntry expected;
    expected.id = "n";
    expected.workspaceId = "ws-1";
    expected.userId = "u-1";
    expected.projectId = "p-2";
    expected.taskId = "t-2";
    expected.workItemId = std::nullopt;
    expected.notes = "Planning";
    expected.billable = true;
    expected.spentDate = "2023-11-14";
    expected.accumulatedSeconds = 0;
    expected.timerStartedAt = kNow;
    expected.lockedReason = std::nullopt;
    // A new entry begins at version 1, so a later edit in the same queue has to expect 1.
    expected.version = 1;
    expected.deletedAt = std::nullopt;
    expected.createdAt = kNow;
    expected.updatedAt = kNow;
    expected.timezone = "UTC";
    EXPECT_EQ(result.changed[1], expected);
    EXPECT_EQ(runningEntry(result.state)->id, "n");
    EXPECT_EQ(*input.find("a"), runningEntryStartedAt("a", kNow - 1500)) << "the input is never changed";
}

// Two timers running at once can be in the input, and a start has to end both. They are handled in
// state order, x before y, with b between them left alone: 10000 ms add 10 seconds to x, while 400
// ms add none to y.
TEST(ApplyStart, StopsEveryRunningEntryInOrder) {
    const EntryState input(
        {runningEntryStartedAt("x", kNow - 10'000), makeEntry("b"), runningEntryStartedAt("y", kNow - 400)});
    const CommandResult result = applyEntryCommand(input, start("n"), contextAt(kNow));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(changedIds(result), (std::vector<std::string>{"x", "y", "n"}));
    EXPECT_EQ(result.changed[0].accumulatedSeconds, 610);
    EXPECT_EQ(result.changed[1].accumulatedSeconds, 600) << "0.4 s rounds to 0";
    // After a start exactly one entry runs, however many ran before.
    EXPECT_EQ(result.state.running().size(), 1u);
}

TEST(ApplyStart, TheDayIsTheGivenOneOrTodayInTheProfileZone) {
    struct Case {
        PatchField<std::string> spentDate;
        const char* zone;
        const char* day;
    };
    // At kNow it is still the 14th in UTC and Los Angeles but already the 15th in Auckland. An
    // unknown zone falls back to the UTC day. A null date counts as absent, so the day is worked
    // out, while a given date is taken as it is, whatever the zone.
    const Case cases[] = {
        {{}, "UTC", "2023-11-14"},
        {{}, "Pacific/Auckland", "2023-11-15"},
        {{}, "America/Los_Angeles", "2023-11-14"},
        {{}, "Nowhere/Unknown", "2023-11-14"},
        {PatchField<std::string>::null(), "Pacific/Auckland", "2023-11-15"},
        {std::string("2023-10-31"), "Pacific/Auckland", "2023-10-31"},
    };
    for (const Case& c : cases) {
        StartCommand command = start("n", c.spentDate);
        command.workItemId = std::string("wi-1");
        const CommandResult result = applyEntryCommand(EntryState(), command, contextAt(kNow, c.zone));
        ASSERT_TRUE(result.ok) << c.zone;
        EXPECT_EQ(result.changed.at(0).spentDate, c.day) << c.zone;
        // The entry records the zone's name exactly as the context gave it, even the unknown one
        // whose day came from UTC.
        EXPECT_EQ(result.changed.at(0).timezone, c.zone);
        EXPECT_EQ(result.changed.at(0).workItemId, "wi-1");
    }
}

TEST(ApplyStop, RoundsTheStoppedSpanToWholeSecondsHalvesUp) {
    struct Case {
        std::int64_t startedAt;
        std::int64_t stoppedAt;
        double added;
    };
    const std::int64_t tenOClock = 1'700'042'400'000; // a whole second
    // Each row is a start, a stop and the seconds it should add. 1499 ms give 1, 499 ms give 0,
    // and an hour gives 3600. The 2500 ms row tells halves-up from rounding to the even number,
    // which would give 2 instead of 3. When the clock stepped back by 5 s the span counts as 0, so
    // time already counted is never taken away.
    const Case cases[] = {
        {tenOClock + 400, tenOClock + 1900, 2}, // 1.5 s rounds up
        {tenOClock, tenOClock + 1499, 1},         {tenOClock, tenOClock + 2500, 3},
        {tenOClock, tenOClock + 499, 0},          {tenOClock, tenOClock, 0},
        {tenOClock + 5000, tenOClock, 0}, // the clock stepped back
        {tenOClock, tenOClock + 3'600'000, 3600},
    };
    for (const Case& c : cases) {
        const EntryState input({runningEntryStartedAt("a", c.startedAt)});
        const CommandResult result = applyEntryCommand(input, StopCommand{"a"}, contextAt(c.stoppedAt));
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.changed.size(), 1u);
        const TimeEntry& e = result.changed[0];
        // The fixture's 600 seconds are the base, so the 1.5 s row has to end at 602.
        EXPECT_EQ(e.accumulatedSeconds, 600 + c.added) << c.startedAt << " → " << c.stoppedAt;
        EXPECT_FALSE(e.timerStartedAt.has_value());
        // Stopping is a change even when it adds no seconds: the version goes from 3 to 4 and
        // updatedAt moves.
        EXPECT_EQ(e.version, 4);
        EXPECT_EQ(e.updatedAt, c.stoppedAt);
        EXPECT_EQ(runningEntry(result.state), nullptr);
    }
}

TEST(ApplyStop, ALockedRunningEntryCanStillBeStopped) {
    // The entry is locked by its own reason, and the predicate below locks every day as well.
    // Either one would refuse a restart or an edit, but a timer has to be stoppable all the same,
    // or it would run on.
    const EntryState input({makeEntry("a", [](TimeEntry& e) {
        e.timerStartedAt = kNow - 60'000;
        e.lockedReason = "approved";
    })});
    CommandContext context = contextAt(kNow);
    context.isDateLocked = [](std::string_view) { return true; };
    const CommandResult result = applyEntryCommand(input, StopCommand{"a"}, context);
    ASSERT_TRUE(result.ok);
    // 60000 ms of open span are still counted: 600 + 60 = 660.
    EXPECT_EQ(result.changed.at(0).accumulatedSeconds, 660);
}

TEST(ApplyRestart, StopsTheOthersAndContinuesFromTheCountedTime) {
    const EntryState input({makeEntry("b"), runningEntryStartedAt("a", kNow - 30'000)});
    const CommandResult result = applyEntryCommand(input, RestartCommand{"b"}, contextAt(kNow));
    ASSERT_TRUE(result.ok);
    // The running entry a is stopped before b starts, so the changes list a first although b
    // stands first in the state.
    EXPECT_EQ(changedIds(result), (std::vector<std::string>{"a", "b"}));
    // A restart changes entries in place; b does not move to the end as a newly started entry
    // would.
    EXPECT_EQ(stateIds(result.state), (std::vector<std::string>{"b", "a"}));
    expectChangedMatchesState(result);
    const TimeEntry& restarted = *result.state.find("b");
    EXPECT_EQ(restarted.timerStartedAt, kNow);
    // The counted 600 seconds stay and a new span opens at kNow, so the total grows on from 600
    // and not from zero.
    EXPECT_EQ(restarted.accumulatedSeconds, 600);
    EXPECT_EQ(restarted.version, 4);
    EXPECT_EQ(restarted.updatedAt, kNow);
    EXPECT_EQ(result.state.find("a")->accumulatedSeconds, 630);
    EXPECT_EQ(runningEntry(result.state)->id, "b");
}

TEST(ApplyEdit, PatchMembersReplaceKeepOrClear) {
    struct Case {
        const char* name;
        EntryPatch patch;
        std::function<void(TimeEntry&)> expectedChange;
    };
    // The work item and notes are given values here, so that clearing one or emptying the other
    // shows up as a difference.
    const TimeEntry original = makeEntry("a", [](TimeEntry& e) {
        e.workItemId = "wi-1";
        e.notes = "old";
    });
    // Builds a patch in which only the members set by the callback are present; all others stay
    // absent and must leave the entry alone.
    auto patch = [](const std::function<void(EntryPatch&)>& fill) {
        EntryPatch p;
        fill(p);
        return p;
    };
    // What null means depends on the member: for project, task, notes and billable it keeps the
    // old value, for the work item it clears it. The Edit refusals show the third case, a null
    // date or duration, which is invalid. An empty string is a real value and replaces the notes.
    // The durations 86400 and 0 are the two ends of the accepted range.
    const Case cases[] = {
        {"empty", {}, [](TimeEntry&) {}},
        {"nullsKeep", patch([](EntryPatch& p) {
             p.projectId = PatchField<std::string>::null();
             p.taskId = PatchField<std::string>::null();
             p.notes = PatchField<std::string>::null();
             p.billable = PatchField<bool>::null();
         }),
         [](TimeEntry&) {}},
        {"valuesReplace", patch([](EntryPatch& p) {
             p.projectId = std::string("p-9");
             p.taskId = std::string("t-9");
             p.notes = std::string("");
             p.billable = true;
             p.spentDate = std::string("2023-11-01");
         }),
         [](TimeEntry& e) {
             e.projectId = "p-9";
             e.taskId = "t-9";
             e.notes = "";
             e.billable = true;
             e.spentDate = "2023-11-01";
         }},
        {"workItemNullClears", patch([](EntryPatch& p) { p.workItemId = PatchField<std::string>::null(); }),
         [](TimeEntry& e) { e.workItemId = std::nullopt; }},
        {"workItemValueReplaces", patch([](EntryPatch& p) { p.workItemId = std::string("wi-2"); }),
         [](TimeEntry& e) { e.workItemId = "wi-2"; }},
        {"durationOfStoppedEntry", patch([](EntryPatch& p) { p.durationSeconds = 86400.0; }),
         [](TimeEntry& e) { e.accumulatedSeconds = 86400; }},
        {"zeroDuration", patch([](EntryPatch& p) { p.durationSeconds = 0.0; }),
         [](TimeEntry& e) { e.accumulatedSeconds = 0; }},
    };
    for (const Case& c : cases) {
        const CommandResult result = applyEntryCommand(EntryState({original}), edit("a", 3, c.patch), contextAt(kNow));
        ASSERT_TRUE(result.ok) << c.name;
        // Even the empty patch counts as a change: it raises the version from 3 to 4 and sets
        // updatedAt.
        EXPECT_FALSE(result.noop) << c.name << ": an edit is never a noop";
        // The expectation is the original plus the row's change and the two bookkeeping fields, so
        // an edit that touches anything else fails.
        TimeEntry expected = original;
        c.expectedChange(expected);
        expected.version = 4;
        expected.updatedAt = kNow;
        ASSERT_EQ(result.changed.size(), 1u) << c.name;
        EXPECT_EQ(result.changed[0], expected) << c.name;
        EXPECT_EQ(*result.state.find("a"), expected) << c.name;
    }
}

TEST(ApplyEdit, DurationOfARunningEntryRestartsItsSpan) {
    // The timer has run for 7000 s on top of 600 counted ones. The edit sets the total to 3600, so
    // the span has to restart at kNow; with the old start time the entry would show 3600 + 7000 =
    // 10600 seconds.
    const EntryState input({runningEntryStartedAt("a", kNow - 7'000'000)});
    const CommandResult result = applyEntryCommand(input, edit("a", 3, durationPatch(3600.0)), contextAt(kNow));
    ASSERT_TRUE(result.ok);
    const TimeEntry& e = result.changed.at(0);
    EXPECT_EQ(e.accumulatedSeconds, 3600);
    EXPECT_EQ(e.timerStartedAt, kNow);
    EXPECT_EQ(e.version, 4);
    EXPECT_EQ(runningEntry(result.state)->id, "a");
}

TEST(ApplyEdit, OtherEditsOfARunningEntryKeepItsSpan) {
    EntryPatch p;
    p.notes = std::string("renamed");
    // The patch has no duration, so nothing is counted or restarted: the 7 s stay in the open span
    // and the counted time stays 600.
    const EntryState input({runningEntryStartedAt("a", kNow - 7'000)});
    const CommandResult result = applyEntryCommand(input, edit("a", 3, p), contextAt(kNow));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.changed.at(0).timerStartedAt, kNow - 7'000);
    EXPECT_EQ(result.changed.at(0).accumulatedSeconds, 600);
}

TEST(ApplyDelete, CountsAndStopsARunningEntryWithOneVersionStep) {
    struct Case {
        TimeEntry entry;
        double accumulated;
    };
    // The running entry gets its 90 s counted before it is deleted, 600 + 90 = 690; the stopped
    // one keeps 600.
    const Case cases[] = {
        {runningEntryStartedAt("a", kNow - 90'000), 690},
        {makeEntry("a"), 600},
    };
    for (const Case& c : cases) {
        const CommandResult result = applyEntryCommand(EntryState({c.entry}), DeleteCommand{"a", 3}, contextAt(kNow));
        ASSERT_TRUE(result.ok);
        const TimeEntry& e = result.changed.at(0);
        EXPECT_EQ(e.accumulatedSeconds, c.accumulated);
        EXPECT_FALSE(e.timerStartedAt.has_value());
        EXPECT_EQ(e.deletedAt, kNow);
        // Stopping and deleting are one step, from 3 to 4. Two steps would put the entry at 5, and
        // a later command that expects 4 would conflict.
        EXPECT_EQ(e.version, 4);
        EXPECT_EQ(e.updatedAt, kNow);
        EXPECT_EQ(runningEntry(result.state), nullptr);
        // The entry stays in the state with deletedAt set, which is what lets a restore find it
        // again.
        EXPECT_EQ(result.state.size(), 1u) << "deletion is soft";
    }
}

TEST(ApplyRestore, UndeletesWithoutAVersionCheck) {
    // The version is far from the fixture's 3 to show that a restore takes whatever it finds and
    // adds one, 8 to 9.
    const EntryState input({makeEntry("a", [](TimeEntry& e) {
        e.deletedAt = kNow - 100;
        e.version = 8;
    })});
    const CommandResult result = applyEntryCommand(input, RestoreCommand{"a"}, contextAt(kNow));
    ASSERT_TRUE(result.ok);
    const TimeEntry& e = result.changed.at(0);
    EXPECT_FALSE(e.deletedAt.has_value());
    EXPECT_FALSE(e.timerStartedAt.has_value());
    EXPECT_EQ(e.version, 9);
    EXPECT_EQ(e.updatedAt, kNow);
}

TEST(ApplyRestore, ADeletedEntryWithATimerComesBackStopped) {
    // Only service data can hold this; restoring it must not make a second running entry.
    const EntryState input({runningEntryStartedAt("r", kNow - 60'000), makeEntry("a", [](TimeEntry& e) {
                                // The timer started 90 s ago and the deletion came 30 s ago, while
                                // r is running. Keeping the timer would leave two entries running.
                                e.timerStartedAt = kNow - 90'000;
                                e.deletedAt = kNow - 30'000;
                            })});
    const CommandResult result = applyEntryCommand(input, RestoreCommand{"a"}, contextAt(kNow));
    ASSERT_TRUE(result.ok);
    // Only a changes: a restore does not stop r, unlike a start or a restart.
    ASSERT_EQ(result.changed.size(), 1u);
    const TimeEntry& e = result.changed.at(0);
    EXPECT_FALSE(e.deletedAt.has_value());
    EXPECT_FALSE(e.timerStartedAt.has_value());
    // Nothing is added for the dropped timer, neither the 60 s before the deletion nor the 30 s
    // after it, so the value is 600 and not 660 or 690.
    EXPECT_EQ(e.accumulatedSeconds, 600) << "time after the deletion is not counted";
    EXPECT_EQ(runningEntry(result.state)->id, "r");
}

TEST(ApplyCreate, AddsAStoppedEntryAndLeavesTheRunningOne) {
    // A running entry is there to show that a create does not stop it: r is missing from the
    // changes and is still the running one afterwards.
    const EntryState input({runningEntryStartedAt("r", kNow - 5000)});
    const CommandResult result =
        applyEntryCommand(input, create("n", "2023-11-10", 86400), contextAt(kNow, "Europe/Oslo"));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(changedIds(result), (std::vector<std::string>{"n"}));
    EXPECT_EQ(runningEntry(result.state)->id, "r");
    const TimeEntry& e = result.changed[0];
    // 86400 seconds, a full day, is the longest duration accepted; the refusal rows cover 86401.
    EXPECT_EQ(e.accumulatedSeconds, 86400);
    EXPECT_FALSE(e.timerStartedAt.has_value());
    EXPECT_EQ(e.spentDate, "2023-11-10");
    EXPECT_EQ(e.workItemId, "wi-3");
    EXPECT_EQ(e.projectId, "p-3");
    EXPECT_EQ(e.notes, "Review");
    EXPECT_EQ(e.timezone, "Europe/Oslo");
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.createdAt, kNow);
    EXPECT_EQ(stateIds(result.state), (std::vector<std::string>{"r", "n"}));
}

// ---------------------------------------------------------------------------------------------
// Replays: the store moves one state through its queue, skipping refused commands.

EntryState replay(EntryState state, const std::vector<std::pair<EntryCommand, std::int64_t>>& queue) {
    // The same loop as in WorkspaceStore::visibleState: each command is applied at its own time,
    // and ok is not checked because a refusal hands the state back unchanged.
    for (const auto& [command, at] : queue) {
        CommandResult result = applyEntryCommand(std::move(state), command, contextAt(at));
        state = std::move(result.state);
    }
    return state;
}

TEST(Replay, SameQueueOverSameStateGivesTheSameEntries) {
    const EntryState confirmed({makeEntry("a"), runningEntryStartedAt("b", kNow - 60'000)});
    // Starting n stops b at 600 + 60 = 660. The edit sets n to 120 seconds and restarts its span
    // at kNow + 1000, so the stop at kNow + 3500 adds 2.5 s, rounded to 3. The first delete
    // expects version 2 of a, which is at 3, and is skipped; the malformed command is skipped too.
    // The second delete then finds version 3 and makes it 4, and the restore makes it 5.
    const std::vector<std::pair<EntryCommand, std::int64_t>> queue{
        {start("n"), kNow},
        {edit("n", 1, durationPatch(120.0)), kNow + 1000},
        {DeleteCommand{"a", 2}, kNow + 2000}, // stale: skipped
        {StopCommand{"n"}, kNow + 3500},
        {MalformedCommand{"", "Command member \"type\" is missing"}, kNow + 4000},
        {DeleteCommand{"a", 3}, kNow + 5000},
        {RestoreCommand{"a"}, kNow + 6000},
    };
    const EntryState first = replay(confirmed, queue);
    // The second run starts from the same confirmed state, since replay takes its state by value
    // and moves only its own copy. Equal results mean that nothing besides the state, the commands
    // and their times decides the outcome.
    const EntryState second = replay(confirmed, queue);
    EXPECT_EQ(first, second);
    EXPECT_EQ(stateIds(first), (std::vector<std::string>{"a", "b", "n"}));
    EXPECT_EQ(first.find("n")->accumulatedSeconds, 123); // 120 + 2.5 s rounded up
    // Start, edit and stop each take one step: 1, 2, 3. The edit could expect version 1 because
    // the start before it in the queue had created n.
    EXPECT_EQ(first.find("n")->version, 3);
    EXPECT_EQ(first.find("b")->accumulatedSeconds, 660);
    EXPECT_EQ(first.find("a")->version, 5);
    EXPECT_FALSE(first.find("a")->deletedAt.has_value());
    // b was stopped by the start, n by its own stop, and a came back from its deletion without a
    // timer.
    EXPECT_EQ(runningEntry(first), nullptr);
    EXPECT_EQ(confirmed.find("b")->timerStartedAt, kNow - 60'000) << "the confirmed state is untouched";
}

TEST(StopEntry, LeavesAStoppedEntryAsItIs) {
    const TimeEntry e = makeEntry("a");
    // The whole entry is compared, so the version and updatedAt must not move either, although
    // kNow is passed in.
    EXPECT_EQ(stopEntry(e, kNow), e);
}

TEST(ValidEntryDuration, WholeSecondsUpToADay) {
    // Both ends are valid: 0 and 86400 pass, and one second beyond either end fails.
    EXPECT_TRUE(isValidEntryDuration(0));
    EXPECT_TRUE(isValidEntryDuration(86400));
    EXPECT_FALSE(isValidEntryDuration(86401));
    EXPECT_FALSE(isValidEntryDuration(-1));
    EXPECT_FALSE(isValidEntryDuration(90.5));
    // Every ordered comparison with NaN is false, so a check that only rejected values below 0 or
    // above 86400 would let it through. Infinity has to fail on the upper limit.
    EXPECT_FALSE(isValidEntryDuration(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(isValidEntryDuration(std::numeric_limits<double>::infinity()));
}

} // namespace
} // namespace wrenfold
