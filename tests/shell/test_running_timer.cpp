/*
 * Checks how a running timer is read from JSON: a complete record must decode to exact values and
 * survive a round trip, and a damaged one must be refused with an error. Both tests start from the
 * same valid record.
 */
#include "ui/bridge/RunningTimer.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

// The .5 is exact in a double, so the decoded start can be compared with plain equality.
nlohmann::json validTimer() {
    return {{"accumulatedSeconds", 90},
            {"startedAtMs", 1700000000000.5},
            {"offsetMs", -120},
            {"prefix", "Mon "},
            {"decimal", false}};
}

TEST(RunningTimer, DecodesIntegersAndFractionsAndIgnoresExtraMembers) {
    auto json = validTimer();
    json["extra"] = "ignored";
    const auto decoded = decodeRunningTimer(json);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.timer, (RunningTimer{90, 1700000000000.5, -120, "Mon ", false}));
    EXPECT_EQ(decodeRunningTimer(toJson(decoded.timer)).timer, decoded.timer) << "round trip";
}

TEST(RunningTimer, RefusesMissingOrMistypedMembers) {
    struct Case {
        const char* member;
        nlohmann::json value; // null here means: remove the member
    };
    const Case cases[] = {
        {"accumulatedSeconds", nullptr},
        {"accumulatedSeconds", "90"},
        {"accumulatedSeconds", true},
        {"startedAtMs", nullptr},
        {"startedAtMs", nlohmann::json::array()},
        {"offsetMs", nullptr},
        {"offsetMs", false},
        {"prefix", nullptr},
        {"prefix", 3},
        {"decimal", nullptr},
        {"decimal", 1},
        {"decimal", "true"},
    };
    for (const auto& c : cases) {
        // A fresh record each time leaves one member wrong per case, so the error has to name that
        // member: with "decimal" set to 1, the other four are still valid.
        auto json = validTimer();
        if (c.value.is_null())
            json.erase(c.member);
        else
            json[c.member] = c.value;
        const auto decoded = decodeRunningTimer(json);
        EXPECT_FALSE(decoded.ok) << c.member << " = " << c.value.dump();
        EXPECT_NE(decoded.error.find(c.member), std::string::npos) << decoded.error;
    }
    // Also refused: an object with one good member and the rest absent, and a value that is no
    // object at all.
    EXPECT_FALSE(decodeRunningTimer(nlohmann::json{{"accumulatedSeconds", 1}}).ok);
    EXPECT_FALSE(decodeRunningTimer(nlohmann::json::array()).ok);
}

} // namespace
} // namespace wrenfold
