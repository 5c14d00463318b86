#include "devserver/DemoSeed.h"
#include "devserver/HttpAnswers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace wrenfold::devserver::test {
namespace {

// Runs the real program with a pipe on its standard output.
class RunningProgram {
public:
    explicit RunningProgram(std::vector<std::string> args) {
        args.insert(args.begin(), WRENFOLD_DEVSERVER_EXE);
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }
    // The first line of standard output, waiting at most `limit`.
    std::string firstLine(std::chrono::milliseconds limit) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line.substr(0, line.find('\n'));
    }
    // Sends the signal and answers the exit status.
    int stop(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int waitExit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(ExecutableTest, StartsOnAFreePortPrintsItAndServesTheDemo) {
    RunningProgram program({"--port", "0", "--seed", "demo"});
    const std::string line = program.firstLine(std::chrono::seconds(20));
    ASSERT_FALSE(line.empty());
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
    EXPECT_EQ(client.Post("/dev-admin/faults", "{}", "application/json")->status, 404);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(ExecutableTest, RefusesBadOptions) {
    RunningProgram program({"--port", "banana"});
    EXPECT_EQ(program.waitExit(), 2);
}

} // namespace
} // namespace wrenfold::devserver::test
