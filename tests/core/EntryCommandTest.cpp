/*
 * Pins the JSON form of the entry commands in both directions. Decoding yields a variant that
 * holds either one of the real commands or a MalformedCommand with a readable problem, so bad
 * input is reported as a value. Encoding is compared as text, which fixes member order, number
 * format and the difference between an absent and a null member. The remaining tests check the
 * type and entry id helpers over the variant.
 */
#include "core/EntryCommand.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

// Each text is written in the encoder's member order, so decoding and encoding again gives it back.
class CommandRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(CommandRoundTrip, DecodesAndEncodesTheSameJson) {
    // This value serves for lookups only, because nlohmann::json sorts its keys; the order is
    // checked against the raw parameter text below.
    const nlohmann::json json = nlohmann::json::parse(GetParam());
    const EntryCommand command = entryCommandFromJson(json);
    // The assertion has to stop the test here, since the checks that follow compare against a real
    // command. The problem text is fetched only on failure, when the variant does hold a
    // MalformedCommand.
    ASSERT_FALSE(std::holds_alternative<MalformedCommand>(command)) << std::get<MalformedCommand>(command).problem;
    EXPECT_EQ(toJson(command).dump(), GetParam());
    EXPECT_EQ(commandType(command), json["type"].get<std::string>());
    EXPECT_EQ(commandEntryId(command), json["entryId"].get<std::string>());
    // Decoding a second time compares the command values themselves, so a member lost on the way
    // is found even apart from the text.
    EXPECT_EQ(entryCommandFromJson(toJson(command)), command);
}

// The start rows show that a missing workItemId or spentDate and an explicit null are kept apart,
// as both must be written back the way they came. In a patch this lets null differ from a member
// that is left out. The create row with -1 shows that decoding checks a duration's type and not
// its range.
INSTANTIATE_TEST_SUITE_P(
    EveryType, CommandRoundTrip,
    testing::Values(
        R"({"type":"start","entryId":"e1","projectId":"p","taskId":"t","notes":"n","billable":true})",
        R"({"type":"start","entryId":"e1","projectId":"p","taskId":"t","workItemId":null,"notes":"","billable":false,"spentDate":null})",
        R"({"type":"start","entryId":"e1","projectId":"p","taskId":"t","workItemId":"w","notes":"","billable":false,"spentDate":"2024-01-31"})",
        R"({"type":"restart","entryId":"e1"})", R"({"type":"stop","entryId":"e1"})",
        R"({"type":"edit","entryId":"e1","expectedVersion":3,"patch":{}})",
        R"({"type":"edit","entryId":"e1","expectedVersion":3,"patch":{"projectId":null,"workItemId":null,"billable":false,"durationSeconds":3600}})",
        R"({"type":"edit","entryId":"e1","expectedVersion":7,"patch":{"projectId":"p","taskId":"t","workItemId":"w","notes":"x","billable":true,"spentDate":"2024-01-01","durationSeconds":90.5}})",
        R"({"type":"edit","entryId":"e1","expectedVersion":3,"patch":{"spentDate":null,"durationSeconds":null}})",
        R"({"type":"delete","entryId":"e1","expectedVersion":12})", R"({"type":"restore","entryId":"e1"})",
        R"({"type":"create","entryId":"e1","projectId":"p","taskId":"t","notes":"","billable":true,"spentDate":"2024-01-01","durationSeconds":5400})",
        R"({"type":"create","entryId":"e1","projectId":"p","taskId":"t","workItemId":"w","notes":"","billable":true,"spentDate":"2024-01-01","durationSeconds":-1})"));

TEST(CommandJson, WholeNumbersAreWrittenWithoutAFraction) {
    EditCommand edit{"e", 2, {}};
    // The member holds a double, which nlohmann::json would print as 3600.0, so the encoder has to
    // write whole values as integers. A fraction such as 90.5 in the round trip cases is kept.
    edit.patch.durationSeconds = 3600.0;
    EXPECT_EQ(toJson(edit)["patch"]["durationSeconds"].dump(), "3600");
    // A peer that writes 3600.0 or 3.0 is read as the whole number.
    const EntryCommand read =
        entryCommandFromJson(nlohmann::json::parse(R"({"type":"delete","entryId":"e","expectedVersion":3.0})"));
    ASSERT_TRUE(std::holds_alternative<DeleteCommand>(read));
    EXPECT_EQ(std::get<DeleteCommand>(read).expectedVersion, 3);
}

TEST(CommandJson, UnknownMembersAreIgnored) {
    // An extra member must leave no trace: the result equals a plain stop command, so a peer can
    // send additional members without being refused.
    const EntryCommand read =
        entryCommandFromJson(nlohmann::json::parse(R"({"type":"stop","entryId":"e","reason":"lunch"})"));
    EXPECT_EQ(read, EntryCommand(StopCommand{"e"}));
}

struct MalformedCase {
    const char* json;
    const char* problem;
};

// Runs each document below through the decoder and compares the problem text word for word, so
// rewording a message means changing its row too.
class MalformedCommandJson : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedCommandJson, IsRefusedWithTheReason) {
    const nlohmann::json json = nlohmann::json::parse(GetParam().json);
    const EntryCommand command = entryCommandFromJson(json);
    ASSERT_TRUE(std::holds_alternative<MalformedCommand>(command));
    EXPECT_EQ(std::get<MalformedCommand>(command).problem, GetParam().problem);
    // The expected type is worked out from the document: a refused command still reports the type
    // it was sent with, such as "split", and an empty string when the type is absent, not a
    // string, or the document is not an object. The end check must come before the iterator is
    // used.
    const auto type = json.is_object() ? json.find("type") : json.end();
    EXPECT_EQ(commandType(command), type != json.end() && type->is_string() ? type->get<std::string>() : "");
    EXPECT_TRUE(toJson(command).is_null()) << "the reader keeps the document, not the command";
    EXPECT_EQ(commandEntryId(command), "");
}

// A row's message shows which check answers: the empty object is missing several members, but the
// type is the one named. Type names are case-sensitive, so "Stop" is unknown. A version of 2.5 is
// refused, whereas 3.0 is accepted as 3 in an earlier test. A null spentDate is refused for create
// although start allows it, and faults inside the patch are reported as "Patch member".
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedCommandJson,
    testing::Values(
        MalformedCase{R"([1,2])", "Command is not a JSON object"},
        MalformedCase{R"(null)", "Command is not a JSON object"},
        MalformedCase{R"({})", "Command member \"type\" is missing"},
        MalformedCase{R"({"type":5,"entryId":"e"})", "Command member \"type\" must be a string"},
        MalformedCase{R"({"type":"split","entryId":"e"})", "Unknown command type \"split\""},
        MalformedCase{R"({"type":"Stop","entryId":"e"})", "Unknown command type \"Stop\""},
        MalformedCase{R"({"type":"stop"})", "Command member \"entryId\" is missing"},
        MalformedCase{R"({"type":"stop","entryId":7})", "Command member \"entryId\" must be a string"},
        MalformedCase{R"({"type":"start","entryId":"e","projectId":"p","taskId":"t","notes":"","billable":"yes"})",
                      "Command member \"billable\" must be true or false"},
        MalformedCase{R"({"type":"start","entryId":"e","projectId":"p","taskId":"t","billable":true})",
                      "Command member \"notes\" is missing"},
        MalformedCase{
            R"({"type":"start","entryId":"e","projectId":"p","taskId":"t","notes":"","billable":true,"spentDate":20240101})",
            "Command member \"spentDate\" must be a string"},
        MalformedCase{R"({"type":"edit","entryId":"e","patch":{}})", "Command member \"expectedVersion\" is missing"},
        MalformedCase{R"({"type":"edit","entryId":"e","expectedVersion":"3","patch":{}})",
                      "Command member \"expectedVersion\" must be a whole number"},
        MalformedCase{R"({"type":"edit","entryId":"e","expectedVersion":2.5,"patch":{}})",
                      "Command member \"expectedVersion\" must be a whole number"},
        MalformedCase{R"({"type":"edit","entryId":"e","expectedVersion":3})", "Command member \"patch\" is missing"},
        MalformedCase{R"({"type":"edit","entryId":"e","expectedVersion":3,"patch":[]})",
                      "Command member \"patch\" must be an object"},
        MalformedCase{R"({"type":"edit","entryId":"e","expectedVersion":3,"patch":{"durationSeconds":"1:30"}})",
                      "Patch member \"durationSeconds\" must be a number"},
        MalformedCase{R"({"type":"edit","entryId":"e","expectedVersion":3,"patch":{"notes":false}})",
                      "Patch member \"notes\" must be a string"},
        MalformedCase{R"({"type":"delete","entryId":"e"})", "Command member \"expectedVersion\" is missing"},
        MalformedCase{
            R"({"type":"create","entryId":"e","projectId":"p","taskId":"t","notes":"","billable":true,"durationSeconds":60})",
            "Command member \"spentDate\" is missing"},
        MalformedCase{
            R"({"type":"create","entryId":"e","projectId":"p","taskId":"t","notes":"","billable":true,"spentDate":null,"durationSeconds":60})",
            "Command member \"spentDate\" must be a string"},
        MalformedCase{
            R"({"type":"create","entryId":"e","projectId":"p","taskId":"t","notes":"","billable":true,"spentDate":"2024-01-01"})",
            "Command member \"durationSeconds\" is missing"}));

TEST(CommandJson, TypesAndEntryIds) {
    // These two are filled by member instead of in braces, since only the entry id matters here
    // and the other members can keep their defaults.
    StartCommand startCommand;
    startCommand.entryId = "e";
    CreateCommand createCommand;
    createCommand.entryId = "e";
    struct Case {
        EntryCommand command;
        const char* type;
    };
    // One row per real command type, so a new alternative in the variant needs a row here as well
    // as in the round trip cases.
    const Case cases[] = {
        {startCommand, "start"},           {RestartCommand{"e"}, "restart"},  {StopCommand{"e"}, "stop"},
        {EditCommand{"e", 1, {}}, "edit"}, {DeleteCommand{"e", 1}, "delete"}, {RestoreCommand{"e"}, "restore"},
        {createCommand, "create"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandType(c.command), c.type);
        EXPECT_EQ(commandEntryId(c.command), "e");
        EXPECT_EQ(toJson(c.command)["type"], c.type);
    }
    // The first member is the type text as received and the second the problem, so commandType
    // must return "split" and not the message.
    EXPECT_EQ(commandType(MalformedCommand{"split", "x"}), "split");
    EXPECT_EQ(commandType(MalformedCommand{"", "x"}), "");
}

} // namespace
} // namespace wrenfold
