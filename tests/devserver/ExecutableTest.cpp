/*
 * Runs the built server as a separate process and judges it from outside, by its output, its HTTP
 * answers and its exit status. The first line it prints is the port, which the test has to read
 * before it can connect.
 */
#include "devserver/DemoSeed.h"
#include "devserver/HttpAnswers.h"
#include "tests/support/RunningProgram.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>

#include <chrono>
#include <string>
#include <vector>

namespace wrenfold::devserver::test {
namespace {

using wrenfold::test::RunningProgram;

RunningProgram devserver(std::vector<std::string> args) {
    // The program's path goes in front because RunningProgram takes it and the arguments as one
    // list.
    args.insert(args.begin(), WRENFOLD_DEVSERVER_EXE);
    return RunningProgram(std::move(args));
}

TEST(ExecutableTest, StartsOnAFreePortPrintsItAndServesTheDemo) {
    RunningProgram program = devserver({"--port", "0", "--seed", "demo"});
    const std::string line = program.nextLine(std::chrono::seconds(20));
    ASSERT_FALSE(line.empty());
    // Checked before std::stoi, which would accept digits followed by other text and throw on a
    // line without a leading number.
    ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
    httplib::Client client("127.0.0.1", std::stoi(line));
    auto signIn = client.Post("/api/auth/sign-in/email?twoFactor=token",
                              Json{{"email", kDemoEmail}, {"password", kDemoPassword}}.dump(), "application/json");
    ASSERT_TRUE(signIn);
    ASSERT_EQ(signIn->status, 200);
    auto bootstrap =
        client.Get("/api/v1/bootstrap", {{"Authorization", "Bearer " + signIn->get_header_value("set-auth-token")}});
    ASSERT_TRUE(bootstrap);
    EXPECT_EQ(bootstrap->status, 200);
    // The program was started without --dev-admin, so this path must not exist.
    EXPECT_EQ(client.Post("/dev-admin/faults", "{}", "application/json")->status, 404);
    // SIGTERM has to lead to an orderly end with status 0, not to death by the signal.
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(ExecutableTest, RefusesBadOptions) {
    RunningProgram program = devserver({"--port", "banana"});
    // Bad options end the program by themselves with status 2, so no signal is sent here.
    EXPECT_EQ(program.waitExit(), 2);
}

} // namespace
} // namespace wrenfold::devserver::test
