// The store handle of the session gate over the real store on fake ports: what the frame
// reads of the workspace record, the switch request and its messages, and clearing.
#include "ui/app/StoreWorkspace.h"
#include "tests/sync/store/StoreFixture.h"
#include "ui/day/DayStore.h"

#include <gtest/gtest.h>

namespace wrenfold::ui {
namespace {

using nlohmann::json;

// make() builds the store in the base fixture and SetUp then moves it into the handle. From there
// on the handle owns it, so tests reach it through handle->store() and not through the fixture's
// own pointer.
class StoreWorkspaceTest : public test::StoreFixture {
protected:
    void SetUp() override {
        make();
        handle = std::make_unique<StoreWorkspace>(std::move(store), rt.scheduler, &rt.platform);
    }
    // The order is fixed: start() sends the bootstrap request that answerBootstrap then answers.
    void start(const json& bootstrap) {
        handle->start();
        answerBootstrap(bootstrap);
    }
    // Sends a switch and keeps its answer.
    test::FakeHttp::Exchange& requestSwitch(const std::string& id) {
        handle->requestWorkspaceSwitch(id,
                                       [this](const std::optional<std::string>& error) { answers.push_back(error); });
        // Looked up right after the call, so the request must go out within requestWorkspaceSwitch
        // itself.
        auto* exchange = rt.http.findPending("POST", "/api/v1/workspace/switch");
        EXPECT_NE(exchange, nullptr);
        return *exchange;
    }

    std::unique_ptr<StoreWorkspace> handle;
    // One element per answer: nullopt for a switch that was made, a string for the message of one
    // that failed. An empty vector means that no answer has come.
    std::vector<std::optional<std::string>> answers;
};

// Two usable workspaces followed by two malformed elements, an object without an id and a bare
// number, which the frame has to skip without losing the others.
json twoWorkspaces() {
    json bootstrap = test::bootstrapJson();
    bootstrap["workspaces"] = json::array({{{"id", "w1"}, {"name", "Studio"}, {"role", "member"}},
                                           {{"id", "w2"}, {"name", "Harbor"}, {"role", "guest"}},
                                           {{"name", "no id"}},
                                           7});
    bootstrap["workspacePinned"] = false;
    return bootstrap;
}

TEST_F(StoreWorkspaceTest, TheFrameReadsTheWorkspacesInTheServicesOrder) {
    start(twoWorkspaces());
    const FrameState frame = handle->frame();
    EXPECT_EQ(frame.workspaceId, "w1");
    EXPECT_EQ(frame.workspaceName, "Studio");
    EXPECT_EQ(frame.workspaces, (std::vector<WorkspaceChoice>{{"w1", "Studio", "member"}, {"w2", "Harbor", "guest"}}))
        << "entries without an id are nothing to switch to";
    EXPECT_EQ(frame.workspacePinned, false);
}

TEST_F(StoreWorkspaceTest, OnlyABooleanCountsAsThePinnedFlag) {
    start(twoWorkspaces());
    // None: the record has no such member.
    const std::pair<std::optional<json>, std::optional<bool>> cases[] = {{true, true},
                                                                         {false, false},
                                                                         {"false", std::nullopt},
                                                                         {json(nullptr), std::nullopt},
                                                                         {std::nullopt, std::nullopt}};
    // One store goes through all the cases, so each resync must also replace the value left by the
    // one before: the text "false" has to turn a known false into "unknown". The flag is erased
    // first, so the last case really sends none.
    for (const auto& [value, expected] : cases) {
        json bootstrap = twoWorkspaces();
        bootstrap.erase("workspacePinned");
        if (value) bootstrap["workspacePinned"] = *value;
        handle->store().resync();
        answerBootstrap(bootstrap);
        EXPECT_EQ(handle->frame().workspacePinned, expected) << (value ? value->dump() : "absent");
    }
}

TEST_F(StoreWorkspaceTest, TheSwitchPostsTheWorkspaceIdWithTheStoresCredentials) {
    start(twoWorkspaces());
    auto& exchange = requestSwitch("w2");
    EXPECT_EQ(exchange.url(), "https://wrenfold.test/api/v1/workspace/switch");
    EXPECT_EQ(exchange.jsonBody(), (json{{"workspaceId", "w2"}}));
    EXPECT_EQ(exchange.header("authorization"), "Bearer token-1");
    EXPECT_EQ(exchange.header("x-timezone"), "UTC");
    EXPECT_EQ(exchange.header("content-type"), "application/json");
    // 204 carries no body, so the status alone has to count as success.
    exchange.reply(204);
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(StoreWorkspaceTest, FailuresAnswerTheirMessageByKind) {
    start(twoWorkspaces());
    struct Case {
        const char* name;
        std::function<void(test::FakeHttp::Exchange&)> answer;
        const char* message;
    };
    // The cases run from the most specific message to the least: the problem's detail, its title,
    // the bare status, the connection's error text, then a fixed sentence. In the last one a 403
    // had arrived before the body broke off, and the fixed sentence is expected, not the
    // connection error.
    const Case cases[] = {
        {"problem detail",
         [](auto& e) {
             e.replyJson(404, {{"title", "Workspace not found"}, {"detail", "You are not a member."}});
         },
         "You are not a member."},
        {"problem title",
         [](auto& e) {
             e.replyJson(422, {{"title", "Invalid request"}});
         },
         "Invalid request"},
        {"bare status", [](auto& e) { e.reply(502, "<html>Bad gateway</html>"); }, "HTTP 502"},
        {"no connection", [](auto& e) { e.fail("Connection refused"); }, "Connection refused"},
        {"no connection, no text", [](auto& e) { e.fail(""); }, "Couldn't switch workspace"},
        {"refusal cut off",
         [](auto& e) {
             e.head(403);
             e.fail("Connection reset", HttpFailure::Kind::BodyRead);
         },
         "Couldn't switch workspace"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison also proves that every failure answers exactly
        // once.
        answers.clear();
        c.answer(requestSwitch("w2"));
        EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::string(c.message)})) << c.name;
    }
}

TEST_F(StoreWorkspaceTest, ASuccessWhoseBodyBreaksOffIsASwitchMade) {
    start(twoWorkspaces());
    auto& exchange = requestSwitch("w2");
    // The success status arrives and the JSON stops in the middle. The body cannot be parsed, so
    // the answer must rest on the status.
    exchange.head(200).data("{\"work");
    exchange.fail("Connection reset", HttpFailure::Kind::BodyRead);
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(StoreWorkspaceTest, AnAnswerAfterTheHandleHasGoneReachesNoOne) {
    start(twoWorkspaces());
    auto& exchange = requestSwitch("w2");
    // Destroying the handle cancels the request in flight. The callback writes into the fixture,
    // so it must stay uncalled afterwards.
    handle.reset();
    EXPECT_TRUE(exchange.cancelled());
    EXPECT_TRUE(answers.empty());
}

TEST_F(StoreWorkspaceTest, AHeldStoreRefusesChangesWithANoticeAndQueuesNothing) {
    start(twoWorkspaces());
    handle->holdDispatch("Switching workspace. Try again in a moment.");
    // The refusal shows in two places, the result given to the caller and a notice in the frame.
    const auto refused = handle->dayStore().dispatch(test::startCommand(handle->store().newId()));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Switching workspace. Try again in a moment.");
    EXPECT_EQ(handle->frame().pending, 0);
    EXPECT_TRUE(handle->store().outbox().empty());
    ASSERT_EQ(handle->frame().notices.size(), 1U) << "the tray and the shortcut show no answer of their own";
    EXPECT_EQ(handle->frame().notices[0].message, "Switching workspace. Try again in a moment.");

    // Passing nullopt ends the hold. The count is then 1 and not 2, because the refused command
    // was dropped and does not come back.
    handle->holdDispatch(std::nullopt);
    EXPECT_TRUE(handle->dayStore().dispatch(test::startCommand(handle->store().newId())).ok);
    EXPECT_EQ(handle->frame().pending, 1);
}

TEST_F(StoreWorkspaceTest, ClearingRemovesTheCacheAndTheOutboxFromStorage) {
    start(twoWorkspaces());
    // A dispatched command puts something in the queue, and the bootstrap has filled the cache.
    // Both are checked first, so their absence later is the work of clearing.
    ASSERT_TRUE(handle->store().dispatch(test::startCommand(handle->store().newId())).ok);
    ASSERT_TRUE(stored(":cache").has_value());
    ASSERT_TRUE(stored(":queue").has_value());
    handle->stop();
    handle->clearLocalData();
    EXPECT_FALSE(stored(":cache").has_value());
    EXPECT_FALSE(stored(":queue").has_value());
    // The state in memory has to be reset along with the storage, or the frame would go on showing
    // the old data.
    EXPECT_FALSE(handle->frame().ready);
    EXPECT_EQ(handle->frame().pending, 0);
}

} // namespace
} // namespace wrenfold::ui
