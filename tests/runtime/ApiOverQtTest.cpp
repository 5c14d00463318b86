/*
 * Runs the API client and the change stream over the real Qt HTTP layer against a loopback server,
 * instead of a fake transport. Handlers are registered before the server starts and run on its
 * side, while the client's callbacks arrive as the test pumps the Qt event loop. The tests check
 * how answers are classified, when the service clock is sampled, how a stream is read and closed,
 * and that cookies are never sent back.
 */
#include "runtime/QtHttp.h"
#include "runtime/QtScheduler.h"
#include "runtime/SodiumRandom.h"
#include "sync/ApiClient.h"
#include "sync/ChangeStream.h"
#include "tests/runtime/LoopbackServer.h"
#include "tests/support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace wrenfold {
namespace {

class ApiOverQt : public ::testing::Test {
protected:
    void TearDown() override {
        // The gate opens before the stop, because a stream handler may still be blocked on it and
        // the server could not finish. Doing it here also covers tests that a failed ASSERT ends
        // early.
        release.open();
        server.stop();
    }
    test::Gate release;
    test::LoopbackServer server;
    QtHttp http;
    QtScheduler scheduler;
    SodiumRandom random;
    // Declared last because it is built from the members above; it is therefore also destroyed
    // first, while they still exist.
    ApiClient api{http, scheduler, ApiConfig{server.base(), [] { return std::optional<std::string>("tok"); }, nullptr}};
};

TEST_F(ApiOverQt, RequestsClassifyRealAnswersAndSampleTheClock) {
    server.routes().Get("/api/v1/bootstrap", [](const httplib::Request&, httplib::Response& res) {
        // Only this answer carries a server-time header, so exactly one clock sample is expected
        // after two requests.
        res.set_header("server-time", "1767225600000");
        res.set_content(R"({"user":{"id":"u1"}})", "application/json");
    });
    server.routes().Post("/api/v1/commands", [](const httplib::Request&, httplib::Response& res) {
        res.status = 422;
        res.set_content(R"({"title":"Invalid","detail":"Notes too long"})", "application/problem+json");
    });
    server.start();
    std::vector<ApiResult> results;
    auto get = api.get("/api/v1/bootstrap", [&](ApiResult r) { results.push_back(std::move(r)); });
    auto post =
        api.post("/api/v1/commands", {{"commandId", "c1"}}, [&](ApiResult r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(test::processEventsUntil([&] { return results.size() == 2; }));
    // The two answers may arrive in either order, so each is recognised by its outcome and not by
    // its position.
    for (const auto& result : results) {
        if (result.ok()) {
            EXPECT_EQ(result.body()["user"]["id"], "u1");
        } else {
            ASSERT_NE(result.apiError(), nullptr) << result.message();
            EXPECT_EQ(result.status(), 422);
            // The message comes from the problem's "detail", not from its "title".
            EXPECT_EQ(result.message(), "Notes too long");
        }
    }
    EXPECT_EQ(api.clock().samples().size(), 1u);
}

TEST_F(ApiOverQt, ChangeStreamOpensDeliversAndCloses) {
    std::string query;
    std::string accept;
    std::string cookie;
    server.routes().Get("/api/v1/stream", [&](const httplib::Request& req, httplib::Response& res) {
        // The space in "device one" must survive URL encoding on the way here.
        query = req.get_param_value("client");
        accept = req.get_header_value("Accept");
        cookie = req.get_header_value("Cookie");
        res.set_header("Set-Cookie", "tracker=1");
        res.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            const std::string messages = "data: {\"type\":\"hello\",\"serverTime\":1767225600000}\n\n"
                                         ": keep-alive\n\n"
                                         "data: {\"type\":\"entries\",\"entries\":[]}\n\n";
            // Written in small pieces, as a slow network would deliver them.
            for (std::size_t at = 0; at < messages.size(); at += 7)
                sink.write(messages.data() + at, std::min<std::size_t>(7, messages.size() - at));
            // Keeps the response open until TearDown. The server therefore does not end the
            // stream, and the "close" in the log can only come from the test's own call.
            release.wait();
            return false;
        });
    });
    server.start();
    std::vector<std::string> log;
    auto stream = openChangeStream(api, scheduler, random, "device one",
                                   {[&] { log.emplace_back("open"); },
                                    [&](const nlohmann::json& m) { log.push_back(m.value("type", "?")); },
                                    [&] { log.emplace_back("close"); }, nullptr});
    ASSERT_TRUE(test::processEventsUntil([&] { return log.size() == 3; }));
    stream->close();
    // No events are processed between close() and this check, so the close callback must run
    // within the call itself.
    EXPECT_EQ(log, (std::vector<std::string>{"open", "hello", "entries", "close"}));
    EXPECT_EQ(query, "device one");
    EXPECT_EQ(accept, "text/event-stream");
    EXPECT_EQ(cookie, "");
    // The answer has no server-time header, so the sample comes from the hello's serverTime.
    EXPECT_EQ(api.clock().samples().size(), 1u);
}

TEST_F(ApiOverQt, CookiesTheServiceSetsNeverGoBackWithRequestsOrTheStream) {
    std::mutex mutex;
    std::vector<std::string> cookies;
    auto answer = [&](const httplib::Request& req, httplib::Response& res, const char* body, const char* type) {
        {
            // Handlers run on the server's threads, while the test reads the list on its own.
            std::lock_guard lock(mutex);
            cookies.push_back(req.get_header_value("Cookie"));
        }
        // Valid for the whole site for an hour, so a client that stored cookies would send it with
        // the very next request.
        res.set_header("Set-Cookie", "session=abc; Path=/; Max-Age=3600");
        res.set_content(body, type);
    };
    server.routes().Get("/api/v1/bootstrap", [&](const httplib::Request& req, httplib::Response& res) {
        answer(req, res, R"({"user":{"id":"u1"}})", "application/json");
    });
    server.routes().Get("/api/v1/stream", [&](const httplib::Request& req, httplib::Response& res) {
        answer(req, res, "data: {\"type\":\"hello\",\"serverTime\":1767225600000}\n\n", "text/event-stream");
    });
    server.start();
    // The second round is the first that could bring the cookie back; the stream opened afterwards
    // checks the same for its own request.
    for (int i = 0; i < 2; ++i) {
        bool answered = false;
        auto request = api.get("/api/v1/bootstrap", [&](const ApiResult& result) {
            EXPECT_TRUE(result.ok()) << result.message();
            answered = true;
        });
        ASSERT_TRUE(test::processEventsUntil([&] { return answered; }));
    }
    bool opened = false;
    auto stream = openChangeStream(api, scheduler, random, "device one",
                                   {[&] { opened = true; }, [](const nlohmann::json&) {}, [] {}, nullptr});
    ASSERT_TRUE(test::processEventsUntil([&] { return opened; }));
    stream->close();
    std::lock_guard lock(mutex);
    // At least two requests and one stream. The stream's answer ends after a single message, so a
    // reopened one may add more.
    ASSERT_GE(cookies.size(), 3u);
    for (const auto& cookie : cookies) EXPECT_EQ(cookie, "");
}

} // namespace
} // namespace wrenfold
