/*
 * Drives the sign-in commands through a command registry, as a caller would, and checks both their
 * answers and what they cause. Emitted events and popover shows go into one shared list, so a test
 * can compare their order as well as their content. The callback tests play the browser with curl
 * against the port that `oauth_listen` answers. The token tests work on a real keychain item that
 * outlives a test, so they clear it themselves.
 */
#include "shell/signin/SignInCommands.h"
#include "tests/shell/signin/CommandOutput.h"
#include "tests/shell/signin/KeychainTestSupport.h"
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace wrenfold {
namespace {

using test::processEventsUntil;

class SignInCommandsTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
    // does not allow.
    SignInCommandsTest() { EXPECT_TRUE(commands_.registerInto(registry_)); }

    // Invokes a command and processes events until it has answered.
    BridgeAnswer invoke(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        std::optional<BridgeAnswer> answer;
        registry_.invoke(name, args, CommandReply([&](BridgeAnswer a) { answer = std::move(a); }));
        EXPECT_TRUE(processEventsUntil([&] { return answer.has_value(); })) << name << " never answered";
        // A timeout becomes a failed answer, so callers that check `ok` fail there instead of
        // reading an empty optional.
        return answer.value_or(BridgeAnswer::failure("no answer"));
    }

    std::vector<std::string> happenings_; // events and popover shows, in order
    EventHub events_;
    CommandRegistry registry_;
    // Declared after `happenings_` and `events_`, since it is built from `events_` and its
    // callback writes to the list.
    SignInCommands commands_{events_, [this] { happenings_.emplace_back("show"); }};
    Subscription subscription_ = events_.listen(
        "oauth-callback", [this](const nlohmann::json& payload) { happenings_.push_back(payload.dump()); });
};

TEST_F(SignInCommandsTest, OauthListenAnswersAPortWhoseCallbackIsEmittedThenShowsThePopover) {
    const BridgeAnswer port = invoke("oauth_listen");
    ASSERT_TRUE(port.ok) << port.error;
    ASSERT_TRUE(port.value.is_number_integer());
    EXPECT_GE(port.value.get<int>(), 1);

    // The query covers both encodings: `%2B` decodes to a plus and `+` to a space, so `a%2Bb+c`
    // must arrive as `a+b c`. The single quotes keep the shell from taking `&` as its own
    // operator.
    const std::string command = "curl -s --max-time 10 'http://127.0.0.1:" + std::to_string(port.value.get<int>()) +
                                "/callback?code=a%2Bb+c&state=xyz'";
    const std::string page = testing::commandOutput(command);
    EXPECT_NE(page.find("You're signed in"), std::string::npos);

    ASSERT_TRUE(processEventsUntil([&] { return happenings_.size() >= 2; }));
    EXPECT_EQ(happenings_, (std::vector<std::string>{R"({"code":"a+b c","state":"xyz"})", "show"}));
}

std::string curlStatus(int port, const std::string& target) {
    // The body is thrown away and the status code is all that curl prints.
    return testing::commandOutput("curl -s -o /dev/null -w '%{http_code}' --max-time 10 'http://127.0.0.1:" +
                                  std::to_string(port) + target + "'");
}

TEST_F(SignInCommandsTest, OauthListenWithAStateEmitsOnlyTheCallbackThatCarriesIt) {
    const BridgeAnswer port = invoke("oauth_listen", {{"state", "expected"}});
    ASSERT_TRUE(port.ok) << port.error;
    // The refused request must leave the receiver open, or the matching one on the next line would
    // find nobody listening.
    EXPECT_EQ(curlStatus(port.value.get<int>(), "/callback?code=stolen&state=guess"), "404");
    EXPECT_EQ(curlStatus(port.value.get<int>(), "/callback?code=real&state=expected"), "200");
    ASSERT_TRUE(processEventsUntil([&] { return happenings_.size() >= 2; }));
    // Exact equality also proves that the refused callback emitted no event and showed no popover.
    EXPECT_EQ(happenings_, (std::vector<std::string>{R"({"code":"real","state":"expected"})", "show"}));
}

TEST_F(SignInCommandsTest, OauthListenRefusesAStateThatIsNotText) {
    const BridgeAnswer refused = invoke("oauth_listen", {{"state", 5}});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("state"), std::string::npos) << refused.error;
}

TEST_F(SignInCommandsTest, SessionTokenCommandsGoToTheKeychain) {
    // Clears what an earlier run may have left, so the read below meets a missing item. That read
    // succeeds with null; it is not an error.
    ASSERT_TRUE(invoke("delete_session_token").ok);
    const BridgeAnswer none = invoke("read_session_token");
    ASSERT_TRUE(none.ok) << none.error;
    EXPECT_TRUE(none.value.is_null());

    const BridgeAnswer written = invoke("write_session_token", {{"token", "tok-cmd"}});
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_TRUE(written.value.is_null());
    const BridgeAnswer read = invoke("read_session_token");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.value, "tok-cmd");

    const BridgeAnswer deleted = invoke("delete_session_token");
    ASSERT_TRUE(deleted.ok);
    EXPECT_TRUE(deleted.value.is_null());
    EXPECT_TRUE(invoke("read_session_token").value.is_null());
    EXPECT_TRUE(invoke("delete_session_token").ok) << "succeeds also when no item exists";
}

TEST_F(SignInCommandsTest, WriteRefusesAMissingOrMistypedToken) {
    ASSERT_TRUE(invoke("write_session_token", {{"token", "kept"}}).ok);
    // Absent, wrong type and explicit null are refused alike, each with an error that names the
    // argument.
    for (const nlohmann::json& args :
         {nlohmann::json::object(), nlohmann::json{{"token", 5}}, nlohmann::json{{"token", nullptr}}}) {
        const BridgeAnswer refused = invoke("write_session_token", args);
        EXPECT_FALSE(refused.ok) << args.dump();
        EXPECT_NE(refused.error.find("token"), std::string::npos) << refused.error;
    }
    EXPECT_EQ(invoke("read_session_token").value, "kept") << "a refused command changes nothing";
    ASSERT_TRUE(invoke("delete_session_token").ok);
}

TEST_F(SignInCommandsTest, NamesAreRegisteredOnce) {
    // A second instance brings the same names to a registry that already holds them, so its
    // registration reports failure.
    SignInCommands again(events_, [] {});
    EXPECT_FALSE(again.registerInto(registry_));
}

} // namespace
} // namespace wrenfold
