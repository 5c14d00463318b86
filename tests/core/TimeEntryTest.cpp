/*
 * Covers the JSON form of a time entry and the two questions asked of its state, running and
 * locked. Most tests start from one complete sample, change a member or two, and send it through
 * encoding, decoding or both. Decoding gives either an entry or a message naming the member at
 * fault, so the tests check ok() before they read the value. The limits on times and versions are
 * tried on both sides of each end.
 */
#include "core/TimeEntry.h"

#include <gtest/gtest.h>

#include <limits>

namespace wrenfold {
namespace {

// Every nullable member except lockedReason and deletedAt is set, so the entry is running and
// unlocked. Tests reset or set members on their own copy.
TimeEntry sampleEntry() {
    TimeEntry e;
    e.id = "0190a1b2-0000-7000-8000-000000000001";
    e.workspaceId = "ws-1";
    e.userId = "user-1";
    e.projectId = "p-1";
    e.taskId = "t-1";
    e.workItemId = "wi-9";
    // Non-ASCII text, quotes and a line break make the encoder show its escaping: quotes and the
    // break are escaped, while é stays as UTF-8.
    e.notes = "Café \"quotes\" and\nnew lines";
    e.billable = true;
    e.spentDate = "2024-03-05";
    e.accumulatedSeconds = 3600;
    e.timerStartedAt = 1709625600000;
    e.lockedReason = std::nullopt;
    e.version = 4;
    e.deletedAt = std::nullopt;
    e.createdAt = 1709620000000;
    e.updatedAt = 1709625600000;
    e.timezone = "Europe/Copenhagen";
    return e;
}

TEST(TimeEntryJson, WritesEveryKeyInOrderWithNullsAndWholeNumbers) {
    TimeEntry e = sampleEntry();
    e.workItemId.reset();
    e.timerStartedAt.reset();
    // The text itself is compared, because comparing parsed objects would not notice a change in
    // key order. It also shows that the whole double 3600 is written without ".0".
    const std::string text = toJson(e).dump();
    EXPECT_EQ(text, R"({"id":"0190a1b2-0000-7000-8000-000000000001","workspaceId":"ws-1","userId":"user-1",)"
                    R"("projectId":"p-1","taskId":"t-1","workItemId":null,"notes":"Café \"quotes\" and\nnew lines",)"
                    R"("billable":true,"spentDate":"2024-03-05","accumulatedSeconds":3600,"timerStartedAt":null,)"
                    R"("lockedReason":null,"version":4,"deletedAt":null,"createdAt":1709620000000,)"
                    R"("updatedAt":1709625600000,"timezone":"Europe/Copenhagen"})");
}

TEST(TimeEntryJson, KeepsAFractionWhereThereIsOne) {
    TimeEntry e = sampleEntry();
    e.accumulatedSeconds = 12.5;
    EXPECT_EQ(toJson(e)["accumulatedSeconds"].dump(), "12.5");
}

TEST(TimeEntryJson, RoundTripsEveryField) {
    const TimeEntry running = sampleEntry();
    TimeEntry deletedAndLocked = sampleEntry();
    // The second entry turns round the nullable members of the first: those that were set become
    // null, and deletedAt and lockedReason get values. Between them, each one is tried in both
    // states.
    deletedAndLocked.timerStartedAt.reset();
    deletedAndLocked.workItemId.reset();
    deletedAndLocked.deletedAt = 1709629999999;
    deletedAndLocked.lockedReason = "invoiced";
    // A quarter has an exact binary form, so the comparison below needs no tolerance.
    deletedAndLocked.accumulatedSeconds = 0.25;
    for (const TimeEntry& entry : {running, deletedAndLocked}) {
        const nlohmann::json json = toJson(entry);
        // Goes through text rather than handing the value straight over, so that writing and
        // parsing numbers are part of the round trip.
        const Decoded<TimeEntry> decoded = timeEntryFromJson(nlohmann::json::parse(json.dump()));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(decoded.value(), entry);
    }
}

TEST(TimeEntryJson, ReadsWholeFloatsAndRoundsFractionalMilliseconds) {
    nlohmann::json json = toJson(sampleEntry());
    json["version"] = 4.0;
    // Times are rounded to the nearest millisecond: .4 here goes down, and .6 on the next line
    // goes up to ...001. A version gets no such rounding: 4.0 is read as 4, but 1.5 is refused in
    // the cases further down.
    json["createdAt"] = 1709620000000.4;
    json["timerStartedAt"] = 1709625600000.6;
    const Decoded<TimeEntry> decoded = timeEntryFromJson(json);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().version, 4);
    EXPECT_EQ(decoded.value().createdAt, 1709620000000);
    EXPECT_EQ(decoded.value().timerStartedAt, 1709625600001);
}

TEST(TimeEntryJson, AbsentNullableMemberReadsAsNull) {
    nlohmann::json json = toJson(sampleEntry());
    // Only nullable members may be absent. Leaving out a required one, such as id, is an error in
    // the cases below.
    json.erase("workItemId");
    json.erase("deletedAt");
    const Decoded<TimeEntry> decoded = timeEntryFromJson(json);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_FALSE(decoded.value().workItemId.has_value());
    EXPECT_FALSE(decoded.value().deletedAt.has_value());
}

// The name becomes part of the test's name, so within one suite it must be unique and hold only
// letters, digits and underscores. The key and the message belong together, as the message quotes
// the member.
struct BadEntryCase {
    const char* name;
    const char* key;
    nlohmann::json value; // discarded when erase is true
    bool erase;
    const char* message;
};

// Two suites run through this one class: one for missing members and wrong types, the other for
// numbers outside the allowed range.
class TimeEntryJsonRefuses : public testing::TestWithParam<BadEntryCase> {};

TEST_P(TimeEntryJsonRefuses, WithAClearMessage) {
    const BadEntryCase& c = GetParam();
    // Each case spoils one member of an otherwise valid entry, so the message can only come from
    // that member.
    nlohmann::json json = toJson(sampleEntry());
    if (c.erase) {
        json.erase(c.key);
    } else {
        // The number's form matters as well as its size: an updatedAt of 1e18 written as a float
        // is refused as not being a time in milliseconds, while an integer that is too large gets
        // the message about the years.
        json[c.key] = c.value;
    }
    const Decoded<TimeEntry> decoded = timeEntryFromJson(json);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeEntryJsonRefuses,
    testing::Values(
        BadEntryCase{"missingId", "id", nullptr, true, "Entry member \"id\" is missing"},
        BadEntryCase{"missingTimezone", "timezone", nullptr, true, "Entry member \"timezone\" is missing"},
        BadEntryCase{"numericProject", "projectId", 7, false, "Entry member \"projectId\" must be a string"},
        BadEntryCase{"nullNotes", "notes", nullptr, false, "Entry member \"notes\" must be a string"},
        BadEntryCase{"stringBillable", "billable", "yes", false, "Entry member \"billable\" must be true or false"},
        BadEntryCase{"fractionalVersion", "version", 1.5, false, "Entry member \"version\" must be a whole number"},
        BadEntryCase{"textAccumulated", "accumulatedSeconds", "60", false,
                     "Entry member \"accumulatedSeconds\" must be a number"},
        BadEntryCase{"numericWorkItem", "workItemId", 3, false, "Entry member \"workItemId\" must be a string or null"},
        BadEntryCase{"textStartedAt", "timerStartedAt", "now", false,
                     "Entry member \"timerStartedAt\" must be a time in milliseconds"}),
    [](const testing::TestParamInfo<BadEntryCase>& param) { return std::string(param.param.name); });

// Times from 1970 to 9999 and versions from 0 to 2^53 are all an entry can truly carry; beyond
// them, sums and differences in the rules would leave the 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, TimeEntryJsonRefuses,
    testing::Values(BadEntryCase{"startedBefore1970", "timerStartedAt", -1, false,
                                 "Entry member \"timerStartedAt\" must be a time between the years 1970 and 9999"},
                    BadEntryCase{"startedAtLowest", "timerStartedAt", std::numeric_limits<std::int64_t>::min(), false,
                                 "Entry member \"timerStartedAt\" must be a time between the years 1970 and 9999"},
                    BadEntryCase{"deletedAfter9999", "deletedAt", 253402300800000, false,
                                 "Entry member \"deletedAt\" must be a time between the years 1970 and 9999"},
                    BadEntryCase{"createdAtHighest", "createdAt", std::numeric_limits<std::int64_t>::max(), false,
                                 "Entry member \"createdAt\" must be a time between the years 1970 and 9999"},
                    BadEntryCase{"updatedAsFloat", "updatedAt", 1e18, false,
                                 "Entry member \"updatedAt\" must be a time in milliseconds"},
                    BadEntryCase{"updatedNegative", "updatedAt", -86400000, false,
                                 "Entry member \"updatedAt\" must be a time between the years 1970 and 9999"},
                    BadEntryCase{"versionNegative", "version", -1, false,
                                 "Entry member \"version\" must be a whole number from 0 to 2^53"},
                    BadEntryCase{"versionAbove2To53", "version", 9007199254740993LL, false,
                                 "Entry member \"version\" must be a whole number from 0 to 2^53"},
                    BadEntryCase{"versionHighest", "version", std::numeric_limits<std::int64_t>::max(), false,
                                 "Entry member \"version\" must be a whole number from 0 to 2^53"}),
    [](const testing::TestParamInfo<BadEntryCase>& param) { return std::string(param.param.name); });

// Both ends of each range are inclusive. One millisecond more, 253402300800000, is year 10000 and
// is refused above.
TEST(TimeEntryJson, AcceptsTheEndsOfTheRanges) {
    nlohmann::json json = toJson(sampleEntry());
    json["timerStartedAt"] = 0;
    json["deletedAt"] = 253402300799999; // 9999-12-31T23:59:59.999Z
    json["createdAt"] = 0;
    json["updatedAt"] = 253402300799999;
    // This is 2^53. The next integer, 9007199254740993, is among the refused cases, and as a
    // double it would round back to this value, so the limit has to be checked on the integer.
    json["version"] = 9007199254740992LL;
    const Decoded<TimeEntry> decoded = timeEntryFromJson(json);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().timerStartedAt, 0);
    EXPECT_EQ(decoded.value().deletedAt, 253402300799999);
    EXPECT_EQ(decoded.value().version, 9007199254740992LL);
    // Only the version changes; the other members stay at their limits from above.
    json["version"] = 0;
    EXPECT_TRUE(timeEntryFromJson(json).ok());
}

TEST(TimeEntryJson, RefusesANonObject) {
    // Each text is valid JSON, so the refusal comes from the entry decoder and not from the
    // parser.
    for (const char* text : {"[]", "null", "\"entry\"", "42"}) {
        const Decoded<TimeEntry> decoded = timeEntryFromJson(nlohmann::json::parse(text));
        ASSERT_FALSE(decoded.ok()) << text;
        EXPECT_EQ(decoded.error(), "Entry is not a JSON object");
    }
}

TEST(TimeEntryState, RunningAndLocked) {
    struct Case {
        bool started;
        bool deleted;
        const char* lockedReason;
        bool dayLocked;
        bool running;
        bool locked;
    };
    // Deletion overrides a started timer, so such an entry is not running. Any reason locks, even
    // an unfamiliar one such as "something-new", and so does a locked day without a reason.
    const Case cases[] = {
        {true, false, nullptr, false, true, false},          {true, true, nullptr, false, false, false},
        {false, false, nullptr, false, false, false},        {false, false, "approved", false, false, true},
        {false, false, "something-new", false, false, true}, {false, false, nullptr, true, false, true},
    };
    for (const Case& c : cases) {
        TimeEntry e = sampleEntry();
        e.timerStartedAt = c.started ? std::optional<std::int64_t>(1) : std::nullopt;
        e.deletedAt = c.deleted ? std::optional<std::int64_t>(2) : std::nullopt;
        // A null pointer stands for no reason. It is tested first because a std::string must not
        // be built from null.
        e.lockedReason = c.lockedReason ? std::optional<std::string>(c.lockedReason) : std::nullopt;
        // The predicate answers true only for the entry's own spentDate, so a lock check that
        // passed some other day would fail the last row. It refers to c and e by reference and is
        // used only within this pass of the loop.
        const DayLockPredicate predicate = [&](std::string_view day) { return c.dayLocked && day == e.spentDate; };
        EXPECT_EQ(isRunning(e), c.running);
        EXPECT_EQ(isEntryLocked(e, predicate), c.locked);
        // The row with only a locked day is therefore unlocked here, although the call above finds
        // it locked.
        EXPECT_EQ(isEntryLocked(e), c.lockedReason != nullptr) << "without a predicate only the reason locks";
    }
}

} // namespace
} // namespace wrenfold
