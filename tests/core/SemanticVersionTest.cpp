/*
 * Version texts are parsed strictly and ordered by the Semantic Versioning rules. Parsing returns
 * an optional, so the ordering tests check it before comparing, and the sign of compare gives the
 * order.
 */
#include "core/SemanticVersion.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

struct Order {
    const char* lower;
    const char* higher;
};

class SemanticVersionOrderTest : public ::testing::TestWithParam<Order> {};

TEST_P(SemanticVersionOrderTest, LowerComesFirst) {
    const auto lower = SemanticVersion::parse(GetParam().lower);
    const auto higher = SemanticVersion::parse(GetParam().higher);
    ASSERT_TRUE(lower && higher);
    // Both directions are checked, so a compare that ignored the order of its operands would fail.
    EXPECT_LT(lower->compare(*higher), 0);
    EXPECT_GT(higher->compare(*lower), 0);
}

// Numbers compare by value, not as text: 0.9.0 is below 0.10.0 and beta.2 below beta.11. A numeric
// identifier ranks below a textual one, and a pre-release below its release.
INSTANTIATE_TEST_SUITE_P(SemverRules, SemanticVersionOrderTest,
                         ::testing::Values(Order{"0.1.0", "0.2.0"}, Order{"0.9.0", "0.10.0"}, Order{"1.0.0", "2.0.0"},
                                           Order{"1.0.0-alpha", "1.0.0"}, Order{"1.0.0-alpha", "1.0.0-alpha.1"},
                                           Order{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                                           Order{"1.0.0-beta.2", "1.0.0-beta.11"}, Order{"1.0.0-rc.1", "1.0.0"},
                                           Order{"1.2.3", "1.2.4"}));

TEST(SemanticVersionTest, BuildMetadataDoesNotOrder) {
    EXPECT_EQ(SemanticVersion::parse("1.2.3+a")->compare(*SemanticVersion::parse("1.2.3+b")), 0);
}

TEST(SemanticVersionTest, RefusesWhatIsNotAVersion) {
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-", "1.2.3-a..b", "../1.0.0", "1.2.3-01"}) {
        // Leading zeros are refused in the pre-release part too, as "1.2.3-01" shows.
        EXPECT_FALSE(SemanticVersion::parse(text)) << text;
    }
}

} // namespace
} // namespace wrenfold
