/*
 * Pins down how typed server addresses are normalised, where the default address comes from, and
 * how random bytes become a sign-in state string. The address rules run as a table through one
 * parameterised test. The default-address test changes the process environment, so its set and
 * unset calls must stay in order. The state tests queue bytes in a fake random source, which makes
 * the encoded text exact.
 */
#include "session/ServerUrl.h"
#include "session/SignInState.h"
#include "tests/support/FakeSecureRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace wrenfold {
namespace {

struct NormalizeCase {
    const char* typed;
    const char* normalized;
};

class NormalizeServerUrlTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeServerUrlTest, Normalizes) { EXPECT_EQ(normalizeServerUrl(GetParam().typed), GetParam().normalized); }

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeServerUrlTest,
                         ::testing::Values(NormalizeCase{"timesheet.example.com/", "https://timesheet.example.com"},
                                           NormalizeCase{"  http://localhost:8080///  ", "http://localhost:8080"},
                                           NormalizeCase{"HTTPS://Example.com", "https://HTTPS://Example.com"},
                                           NormalizeCase{"https://example.com/base/", "https://example.com/base"},
                                           NormalizeCase{"\thttps://example.com\n", "https://example.com"},
                                           NormalizeCase{"ftp://example.com", "https://ftp://example.com"},
                                           NormalizeCase{"http:/example.com", "https://http:/example.com"},
                                           NormalizeCase{"", "https://"}, NormalizeCase{"///", "https://"}));

TEST(DefaultServerUrl, TheEnvironmentOverridesTheBuildSetting) {
    // A value inherited from the shell that runs the tests would otherwise be taken for the build
    // setting.
    unsetenv("WRENFOLD_SERVER_URL");
    const std::string built = configuredDefaultServerUrl();
    EXPECT_TRUE(built.starts_with("https://")) << built;
    setenv("WRENFOLD_SERVER_URL", " http://127.0.0.1:4010/ ", 1);
    EXPECT_EQ(configuredDefaultServerUrl(), "http://127.0.0.1:4010");
    // Set but empty counts as not set.
    setenv("WRENFOLD_SERVER_URL", "", 1);
    EXPECT_EQ(configuredDefaultServerUrl(), built);
    unsetenv("WRENFOLD_SERVER_URL");
}

TEST(NewSignInState, Is32UrlSafeCharactersFrom24RandomBytes) {
    test::FakeSecureRandom random;
    // 24 bytes are 192 bits, or 32 groups of six, so no padding is needed. FB EF FF splits into
    // 62, 62, 63, 63, which gives "--__".
    std::vector<std::uint8_t> bytes(24, 0xFF);
    bytes[0] = 0xFB; // 111110 11...: "+" in the standard alphabet, "-" here
    bytes[1] = 0xEF;
    random.queue(bytes);
    const std::string state = newSignInState(random);
    EXPECT_EQ(state, "--______________________________");
    EXPECT_EQ(random.bytesDrawn(), 24u);

    for (int i = 0; i < 50; ++i) {
        const std::string next = newSignInState(random);
        ASSERT_EQ(next.size(), 32u);
        EXPECT_EQ(next.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_NE(next, state);
    }
}

TEST(NewSignInState, EncodesKnownBytes) {
    test::FakeSecureRandom random;
    // "any carnal pleas" + 8 more bytes: the usual Base64 example, URL-safe and unpadded.
    const std::string text = "any carnal pleasure.1234";
    random.queue(std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(newSignInState(random), "YW55IGNhcm5hbCBwbGVhc3VyZS4xMjM0");
}

} // namespace
} // namespace wrenfold
