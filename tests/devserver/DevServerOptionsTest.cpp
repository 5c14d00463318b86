/*
 * Checks the command-line parser by itself, without starting a server. It covers one call that
 * sets the options, one with no arguments for the defaults, and a table of refusals. A result
 * carries ok, the options and an error text, and the options are read only once ok has been
 * asserted.
 */
#include "devserver/DevServerOptions.h"

#include <gtest/gtest.h>

namespace wrenfold::devserver {
namespace {

TEST(DevServerOptionsTest, ReadsEveryOption) {
    // The values differ from the defaults tested below, so an option that was dropped would show:
    // port 0 against 8787, header deadline 1500 against 10000. --dev-admin takes no value, so the
    // argument after it must be read as the next option.
    const auto parsed =
        parseDevServerOptions({"--port", "0", "--data", "/tmp/x.db", "--seed", "demo", "--releases", "/tmp/r",
                               "--tls-cert", "c.pem", "--tls-key", "k.pem", "--dev-admin", "--keepalive-ms", "250",
                               "--threads", "8", "--header-deadline-ms", "1500"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.port, 0);
    EXPECT_EQ(parsed.options.dataFile, "/tmp/x.db");
    EXPECT_EQ(parsed.options.seed, "demo");
    EXPECT_EQ(parsed.options.releasesDir, "/tmp/r");
    EXPECT_EQ(parsed.options.tlsCert, "c.pem");
    EXPECT_EQ(parsed.options.tlsKey, "k.pem");
    EXPECT_TRUE(parsed.options.devAdmin);
    EXPECT_EQ(parsed.options.keepAliveMs, 250);
    EXPECT_EQ(parsed.options.threads, 8U);
    EXPECT_EQ(parsed.options.headerDeadlineMs, 1500);
}

TEST(DevServerOptionsTest, DefaultsServeInMemoryWithoutAdmin) {
    // The list holds only options, without the program's own name, so an empty one is a valid
    // command line.
    const auto parsed = parseDevServerOptions({});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.options.port, 8787);
    EXPECT_TRUE(parsed.options.dataFile.empty());
    EXPECT_FALSE(parsed.options.devAdmin);
    EXPECT_EQ(parsed.options.headerDeadlineMs, 10000);
}

struct BadArgs {
    std::vector<std::string> args;
    const char* error;
};

class DevServerOptionsRefusalTest : public ::testing::TestWithParam<BadArgs> {};

TEST_P(DevServerOptionsRefusalTest, RefusesWithAMessage) {
    const auto parsed = parseDevServerOptions(GetParam().args);
    EXPECT_FALSE(parsed.ok);
    // The whole message is compared, so rewording one in the parser means changing the table
    // below.
    EXPECT_EQ(parsed.error, GetParam().error);
}

// The cases are an option with its value missing, a port above the range, digits followed by
// letters (12ab must not be read as 12), a deadline under its minimum of 100, an unknown seed, one
// half of the TLS pair, and an unknown option.
INSTANTIATE_TEST_SUITE_P(Refusals, DevServerOptionsRefusalTest,
                         ::testing::Values(BadArgs{{"--port"}, "--port needs a value"},
                                           BadArgs{{"--port", "70000"}, "--port must be a number from 0 to 65535"},
                                           BadArgs{{"--port", "12ab"}, "--port must be a number from 0 to 65535"},
                                           BadArgs{{"--header-deadline-ms", "50"},
                                                   "--header-deadline-ms must be a number from 100 to 600000"},
                                           BadArgs{{"--seed", "prod"}, "unknown seed 'prod' (known: demo)"},
                                           BadArgs{{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
                                           BadArgs{{"--verbose"}, "unknown option '--verbose'"}));

} // namespace
} // namespace wrenfold::devserver
