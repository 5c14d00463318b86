/*
 * JSON from outside is read with a limit of 64 nested levels, and a refusal says whether the text
 * was not JSON or was too deep. Within the limit the result must equal that of the plain nlohmann
 * parser, so the tests compare the two directly. The last test covers the next step, turning a
 * document into a command, where a value built in code can be far deeper than the reader would let
 * through.
 */
#include "core/OutsideJson.h"
#include "core/EntryCommand.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenfold {
namespace {

// `levels` arrays, or objects under the key "a", one inside the next around a 1.
std::string nested(int levels, bool objects = false) {
    // Plain loops build the text, so making 100000 levels uses no recursion in the test itself.
    std::string text;
    for (int i = 0; i < levels; ++i) text += objects ? R"({"a":)" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(OutsideJson, ReadsOrdinaryDocuments) {
    EXPECT_EQ(parseOutsideJson(R"({"type":"stop","entryId":"e"})"),
              (nlohmann::json{{"type", "stop"}, {"entryId", "e"}}));
    EXPECT_EQ(parseOutsideJson("[1,[2,{\"x\":[]}]]"), nlohmann::json::parse("[1,[2,{\"x\":[]}]]"));
    EXPECT_EQ(parseOutsideJson("7"), nlohmann::json(7));
    EXPECT_EQ(parseOutsideJson("null"), nlohmann::json(nullptr));
}

// Thousands of members in both an object and an array, with small containers opening and closing
// inside each, would show a depth count that is not brought back down when a container closes.
TEST(OutsideJson, ReadsLargeDocumentsAsThePlainParserDoes) {
    nlohmann::json keyed = nlohmann::json::object();
    nlohmann::json listed = nlohmann::json::array();
    for (int i = 0; i < 5'000; ++i) {
        const nlohmann::json entry = {{"id", std::to_string(i)}, {"tags", {i, nullptr, "x"}}, {"at", {{"n", i}}}};
        keyed[std::to_string(i)] = entry;
        listed.push_back(entry);
    }
    const std::string text = nlohmann::json{{"keyed", keyed}, {"listed", listed}}.dump();
    EXPECT_EQ(parseOutsideJson(text), nlohmann::json::parse(text));
    EXPECT_EQ(parseOutsideJson(R"({"a":1,"a":2})"), nlohmann::json::parse(R"({"a":1,"a":2})")) << "the last key wins";
    EXPECT_EQ(parseOutsideJson(" [1.5e3, -0, \"\\u00e9\"] "), nlohmann::json::parse(" [1.5e3, -0, \"\\u00e9\"] "));
}

TEST(OutsideJson, RefusesWhatIsNotJson) {
    for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "nul"}) {
        EXPECT_TRUE(parseOutsideJson(text).is_discarded()) << text;
        // The same texts go through both functions: one signals failure only by a discarded value,
        // the other also gives the reason.
        EXPECT_EQ(readOutsideJson(text).refusal, JsonRefusal::NotJson) << text;
    }
}

TEST(OutsideJson, AcceptsSixtyFourLevelsAndRefusesDeeper) {
    struct Case {
        int levels;
        bool objects;
        bool accepted;
    };
    // Objects and arrays count alike, and the scalar in the middle adds no level. The very deep
    // rows are well-formed JSON, so they must be reported as TooDeep rather than NotJson, and
    // without exhausting the stack.
    const Case cases[] = {
        {1, false, true},   {63, false, true}, {64, false, true},      {64, true, true},
        {65, false, false}, {65, true, false}, {10'000, false, false}, {100'000, true, false},
    };
    for (const Case& c : cases) {
        const auto read = readOutsideJson(nested(c.levels, c.objects));
        EXPECT_EQ(!read.value.is_discarded(), c.accepted) << c.levels << (c.objects ? " objects" : " arrays");
        EXPECT_EQ(read.refusal, c.accepted ? JsonRefusal::None : JsonRefusal::TooDeep) << c.levels;
    }
    EXPECT_EQ(parseOutsideJson(nested(64)).dump(), nested(64)) << "kept whole, not pruned";
}

TEST(OutsideJson, DepthCountsAcrossSiblings) {
    // A shallow first member does not excuse a deep later one.
    const std::string text = R"({"a":1,"b":)" + nested(64) + "}";
    // The outer object is a level of its own: 1 + 64 = 65 is refused, while 1 + 63 = 64 below
    // still fits.
    EXPECT_TRUE(parseOutsideJson(text).is_discarded());
    const std::string fits = R"({"a":1,"b":)" + nested(63) + "}";
    EXPECT_FALSE(parseOutsideJson(fits).is_discarded());
}

TEST(MalformedCommandValue, KeepsNoCopyOfTheDocument) {
    // Built in code, so no parser limit applies: reading it as a command must not copy it,
    // since copying recurses once per level.
    nlohmann::json deep = 1;
    for (int i = 0; i < 100'000; ++i) {
        nlohmann::json outer = nlohmann::json::array();
        // Moving the value in and back out wraps it in one more array without copying the levels
        // already built.
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    nlohmann::json command = {{"type", "split"}, {"entryId", "e"}};
    command["patch"] = std::move(deep);
    const EntryCommand decoded = entryCommandFromJson(command);
    ASSERT_TRUE(std::holds_alternative<MalformedCommand>(decoded));
    // The message and the type are kept as short texts, so they remain available without the deep
    // patch. "split" is not a known type, which is what makes the command malformed.
    EXPECT_EQ(std::get<MalformedCommand>(decoded).problem, "Unknown command type \"split\"");
    EXPECT_EQ(commandType(decoded), "split");
}

} // namespace
} // namespace wrenfold
