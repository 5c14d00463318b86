/*
 * Drives an ApiClient over scripted HTTP and a virtual clock, and checks what it sends and what
 * result each kind of answer turns into. Most tests send through the fixture, answer the recorded
 * exchange by hand and read the outcome from results. Callbacks run inside the reply, end, fail or
 * cancel call, so the checks can follow directly without waiting. A request handle has to stay in
 * scope until its answer, because dropping it cancels the exchange.
 */
#include "sync/ApiClient.h"
#include "tests/support/FakeHttp.h"
#include "tests/support/FakeScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace wrenfold {
namespace {

using nlohmann::json;

class ApiClientTest : public ::testing::Test {
protected:
    // The time zone is fixed, so that header checks do not depend on the machine they run on.
    ApiClient makeClient(std::function<std::optional<std::string>()> getToken) {
        return ApiClient(http, scheduler,
                         ApiConfig{"https://wrenfold.test", std::move(getToken), [] { return "Europe/Vienna"; }});
    }

    // Sends a GET and keeps its result.
    ApiRequest send(ApiClient& client, std::string_view path = "/api/v1/bootstrap") {
        // Results are appended, not overwritten, so a callback that ran twice would show up in the
        // size.
        return client.get(path, [this](ApiResult result) { results.push_back(std::move(result)); });
    }

    test::FakeHttp http;
    test::FakeScheduler scheduler{1'767'225'600'000};
    std::optional<std::string> token = "secret-token";
    // The lambda reads the member on each call, so a test changes the credentials by assigning
    // token. The client is declared after http and scheduler because it is built from them.
    ApiClient client = makeClient([this] { return token; });
    std::vector<ApiResult> results;
};

// Headers are laid down in layers: time zone, extras, then the bearer token. A later layer
// replaces the value of a header with the same name in any case, while the earlier spelling and
// position stay: an extra X-Timezone of UTC comes out as x-timezone in first place. An empty token
// counts as none, and without a token an authorization header from the extras survives.
TEST_F(ApiClientTest, HeadersTimeZoneThenExtrasThenBearer) {
    struct Case {
        const char* name;
        std::optional<std::string> token;
        HttpHeaders extra;
        HttpHeaders expected;
    };
    const Case cases[] = {
        {"plain", "t1", {}, {{"x-timezone", "Europe/Vienna"}, {"authorization", "Bearer t1"}}},
        {"extrasReplaceZone",
         "t1",
         {{"X-Timezone", "UTC"}, {"accept", "text/event-stream"}},
         {{"x-timezone", "UTC"}, {"accept", "text/event-stream"}, {"authorization", "Bearer t1"}}},
        {"tokenReplacesExtraAuthorization",
         "t2",
         {{"Authorization", "Basic abc"}},
         {{"x-timezone", "Europe/Vienna"}, {"Authorization", "Bearer t2"}}},
        {"emptyToken", "", {{"accept", "x"}}, {{"x-timezone", "Europe/Vienna"}, {"accept", "x"}}},
        {"noToken", std::nullopt, {}, {{"x-timezone", "Europe/Vienna"}}},
        {"noTokenKeepsExtraAuthorization",
         std::nullopt,
         {{"authorization", "Basic abc"}},
         {{"x-timezone", "Europe/Vienna"}, {"authorization", "Basic abc"}}},
    };
    for (const auto& c : cases) {
        token = c.token;
        EXPECT_EQ(client.headers(c.extra), c.expected) << c.name;
    }
    // A null token function is allowed as well and means that no token is sent.
    auto tokenless = ApiClient(http, scheduler, ApiConfig{"https://wrenfold.test", nullptr, [] { return "UTC"; }});
    EXPECT_EQ(tokenless.headers(), (HttpHeaders{{"x-timezone", "UTC"}}));
}

// The client may not keep a token from an earlier request, since it can be rotated or cleared
// while the client lives. Once it is empty, the header is left out altogether instead of being
// sent with a bare Bearer.
TEST_F(ApiClientTest, AsksForTheTokenAfreshForEachRequest) {
    auto first = send(client);
    token = "rotated";
    auto second = send(client);
    token = "";
    auto third = send(client);
    EXPECT_EQ(http.at(0).header("authorization"), "Bearer secret-token");
    EXPECT_EQ(http.at(1).header("authorization"), "Bearer rotated");
    EXPECT_FALSE(http.at(2).hasHeader("authorization"));
}

TEST_F(ApiClientTest, SendsUrlMethodAndJsonBody) {
    EXPECT_EQ(client.url("/api/v1/commands"), "https://wrenfold.test/api/v1/commands");
    auto get = send(client, "/api/v1/time-entries?from=2026-01-01");
    // The bytes C3 A9 are é in UTF-8, so the comparison below also shows that text outside ASCII
    // survives the trip through the JSON body.
    auto post =
        client.post("/api/v1/commands", json{{"commandId", "c1"}, {"note", "caf\xC3\xA9"}}, [](const ApiResult&) {});
    auto& getExchange = http.at(0);
    EXPECT_EQ(getExchange.method(), "GET");
    EXPECT_EQ(getExchange.url(), "https://wrenfold.test/api/v1/time-entries?from=2026-01-01");
    // A GET carries neither a body nor a content type, and its query string is passed on
    // unchanged.
    EXPECT_FALSE(getExchange.request().body.has_value());
    EXPECT_FALSE(getExchange.hasHeader("content-type"));
    auto& postExchange = http.at(1);
    EXPECT_EQ(postExchange.method(), "POST");
    EXPECT_EQ(postExchange.header("content-type"), "application/json");
    EXPECT_EQ(postExchange.jsonBody(), (json{{"commandId", "c1"}, {"note", "caf\xC3\xA9"}}));
    EXPECT_EQ(postExchange.header("x-timezone"), "Europe/Vienna");
}

// The byte FF cannot occur in UTF-8, and the JSON library's dump throws on it by default. It must
// go out as EF BF BD, the replacement character U+FFFD, so that one bad byte in a note does not
// stop the whole command.
TEST_F(ApiClientTest, InvalidUtf8InABodyIsReplacedNotThrown) {
    auto post = client.post("/api/v1/commands", json{{"notes", std::string("bad \xFF byte")}}, [](const ApiResult&) {});
    EXPECT_EQ(http.last().jsonBody()["notes"], "bad \xEF\xBF\xBD byte");
}

// One answer from the service with the result expected for it. The field ok chooses which branch
// of the test below applies; message is compared only for failures.
struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    bool ok;
    json expectedBody; // the body when ok, the problem otherwise
    const char* message;
};

class ApiClientAnswers : public ApiClientTest, public ::testing::WithParamInterface<AnswerCase> {};

// A 2xx answer gives a body and no message; the other statuses here give an apiError. Its message
// is detail when that is non-empty text, then title, then HTTP with the status: a 409 with an
// empty detail and the title Changed gives Changed, while a 423 with the number 7 as detail and no
// title gives HTTP 423. A body that is not JSON becomes null in both branches.
TEST_P(ApiClientAnswers, ClassifiesTheAnswer) {
    const auto& c = GetParam();
    auto call = send(client);
    http.last().reply(c.status, c.body);
    ASSERT_EQ(results.size(), 1u);
    const auto& result = results[0];
    EXPECT_EQ(result.ok(), c.ok);
    if (c.ok) {
        EXPECT_EQ(result.body(), c.expectedBody);
        EXPECT_EQ(result.message(), "");
    } else {
        // ASSERT stops the test here, before the lines below would follow a null pointer.
        ASSERT_NE(result.apiError(), nullptr);
        EXPECT_EQ(result.apiError()->status, c.status);
        EXPECT_EQ(result.status(), c.status);
        EXPECT_EQ(result.apiError()->problem, c.expectedBody);
        EXPECT_EQ(result.apiError()->message, c.message);
        EXPECT_EQ(result.message(), c.message);
    }
    // The handle is still in scope, so it is the delivered result that has made it inactive.
    EXPECT_FALSE(call.active());
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation. Among the expected bodies, nullptr turns into JSON null, and json{1} is the array
// [1], not the number 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApiClientAnswers,
    ::testing::Values(AnswerCase{"noContent", 204, "", true, nullptr, ""},
                      AnswerCase{"notJson", 200, "<html>ok</html>", true, nullptr, ""},
                      AnswerCase{"json", 200, R"({"a":[1,2]})", true, json{{"a", {1, 2}}}, ""},
                      AnswerCase{"jsonScalar", 201, "42", true, 42, ""},
                      AnswerCase{"detailWins", 422, R"({"title":"Invalid","detail":"Notes too long"})", false,
                                 json{{"title", "Invalid"}, {"detail", "Notes too long"}}, "Notes too long"},
                      AnswerCase{"titleOnly", 422, R"({"title":"Invalid"})", false, json{{"title", "Invalid"}},
                                 "Invalid"},
                      AnswerCase{"emptyBody", 422, "", false, nullptr, "HTTP 422"},
                      AnswerCase{"unauthorized", 401, R"({"detail":"Session expired"})", false,
                                 json{{"detail", "Session expired"}}, "Session expired"},
                      AnswerCase{"badGatewayHtml", 502, "<html>bad gateway</html>", false, nullptr, "HTTP 502"},
                      AnswerCase{"emptyDetailFallsBack", 409, R"({"detail":"","title":"Changed"})", false,
                                 json{{"detail", ""}, {"title", "Changed"}}, "Changed"},
                      AnswerCase{"nonTextDetail", 423, R"({"detail":7})", false, json{{"detail", 7}}, "HTTP 423"},
                      AnswerCase{"arrayProblem", 500, "[1]", false, json{1}, "HTTP 500"}),
    [](const auto& param) { return std::string(param.param.name); });

// Both an empty and a garbled 200 body leave null as the body, so bodyUnreadable is the one thing
// that lets a caller tell data that got lost from data that was not there.
TEST_F(ApiClientTest, ASuccessBodyThatDoesNotReadIsToldApartFromAnEmptyOne) {
    // The unreadable ones are text that is not JSON, a lone E9 byte that is not valid UTF-8, and
    // an object cut off in the middle. An explicit null, even with white space around it, reads
    // well.
    const std::pair<const char*, bool> cases[] = {{"", false},
                                                  {"null", false},
                                                  {" null\n", false},
                                                  {"{}", false},
                                                  {"<html>ok</html>", true},
                                                  {"{\"entries\":[\"caf\xE9\"]}", true},
                                                  {"{\"entries\":", true}};
    for (const auto& [body, unreadable] : cases) {
        // The fixture's list is shared by all rounds, so it is emptied for the size check to hold
        // in each.
        results.clear();
        auto call = send(client);
        http.last().reply(200, body);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].ok()) << body;
        // Demands null just for the unreadable bodies; for the others the right-hand side is
        // already true.
        EXPECT_TRUE(results[0].body().is_null() || !unreadable) << body;
        EXPECT_EQ(results[0].bodyUnreadable(), unreadable) << body;
    }
}

// The two bytes of é arrive in different pieces, so neither piece is valid UTF-8 by itself. The
// client has to join the pieces before it parses them, and may give no result before the end.
TEST_F(ApiClientTest, BodyArrivingInPiecesIsParsedWhole) {
    auto call = send(client);
    http.last().head(200).data(R"({"name":"Caf)").data("\xC3").data("\xA9\"}");
    EXPECT_TRUE(results.empty());
    http.last().end();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].body()["name"], "Caf\xC3\xA9");
}

// What a failure becomes depends on how far the answer had got. Before the head it is a
// networkError; after a 409 head it is a bodyReadError that keeps the status, and not an apiError,
// since the problem text never arrived whole.
TEST_F(ApiClientTest, FailuresArePassedOnAsTheirOwnKinds) {
    auto beforeHead = send(client);
    http.last().fail("Host wrenfold.test not found");
    auto duringBody = send(client);
    http.last().head(409).data("{\"par");
    http.last().fail("Connection reset by peer", HttpFailure::Kind::BodyRead);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_NE(results[0].networkError(), nullptr);
    EXPECT_EQ(results[0].message(), "Host wrenfold.test not found");
    ASSERT_NE(results[1].bodyReadError(), nullptr);
    EXPECT_EQ(results[1].message(), "Connection reset by peer");
    EXPECT_EQ(results[1].bodyReadError()->status, 409);
    EXPECT_EQ(results[1].apiError(), nullptr);
}

// The same break as after the 409 above, but behind a 2xx head. The status alone settles that the
// request succeeded, so reporting a failure could lead a caller to repeat a command that was
// already carried out. The partial body is dropped and reads as null.
TEST_F(ApiClientTest, ASuccessWhoseBodyBreaksOffIsASuccessWithAnUnreadableBody) {
    for (const int status : {200, 201, 204}) {
        results.clear();
        auto call = send(client);
        http.last().head(status).data("{\"entries\":[");
        http.last().fail("Connection reset by peer", HttpFailure::Kind::BodyRead);
        ASSERT_EQ(results.size(), 1u) << status;
        EXPECT_TRUE(results[0].ok()) << status << ": the service did what was asked";
        EXPECT_TRUE(results[0].bodyUnreadable()) << status;
        EXPECT_TRUE(results[0].body().is_null()) << status;
    }
}

// An explicit cancel reports its result from inside the call, and cancelling again adds no second
// one.
TEST_F(ApiClientTest, CancelGivesCancelledOnceAndIgnoresTheLateAnswer) {
    auto call = send(client);
    call.cancel();
    call.cancel();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].cancelled());
    EXPECT_EQ(results[0].message(), "");
    EXPECT_TRUE(http.last().cancelled());
    // The fake's reply does nothing on a cancelled exchange, so this line neither throws nor
    // delivers.
    http.last().reply(200, "{}");
    EXPECT_EQ(results.size(), 1u);
}

// Unlike cancel(), dropping the handle gives no result at all, so the callback does not run for a
// caller that has let go of its request.
TEST_F(ApiClientTest, DroppingTheHandleCancelsSilently) {
    { auto call = send(client); }
    EXPECT_TRUE(http.last().cancelled());
    EXPECT_TRUE(results.empty());
}

// The callback destroys the very handle it belongs to, so the request must not rely on that handle
// once the callback has begun. The reply comes after emplace has returned, which means call is
// filled by the time it is reset.
TEST_F(ApiClientTest, CallbackMayDropItsOwnHandle) {
    std::optional<ApiRequest> call;
    int calls = 0;
    call.emplace(client.get("/api/v1/bootstrap", [&](const ApiResult& result) {
        ++calls;
        EXPECT_TRUE(result.ok());
        call.reset();
    }));
    http.last().reply(200, "{}");
    EXPECT_EQ(calls, 1);
}

// A sample is taken whatever the status, as the 500 case shows. Spaces around the number are
// accepted; zero, other text, trailing text and an empty or missing header give no sample.
TEST_F(ApiClientTest, ServerTimeHeaderGivesAClockSample) {
    struct Case {
        const char* name;
        std::optional<std::string> header;
        int status;
        std::optional<double> offset; // expected single sample
    };
    // The offset is the server's time less the midpoint of the exchange: 1767225601050 -
    // (1767225600000 + 50) = 1000.
    const double sent = 1'767'225'600'000.0;
    const Case cases[] = {
        {"number", "1767225601050", 200, 1000},  {"padded", " 1767225601050 ", 200, 1000},
        {"onError", "1767225601050", 500, 1000}, {"zero", "0", 200, std::nullopt},
        {"text", "soon", 200, std::nullopt},     {"trailingText", "1767225601050ms", 200, std::nullopt},
        {"empty", "", 200, std::nullopt},        {"missing", std::nullopt, 200, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case gets its own clock, HTTP fake and client, so that samples do not pile up from
        // one case to the next.
        test::FakeScheduler local(static_cast<std::int64_t>(sent));
        test::FakeHttp fakeHttp;
        ApiClient api(fakeHttp, local, ApiConfig{"https://wrenfold.test", nullptr, [] { return "UTC"; }});
        auto call = api.get("/api/v1/bootstrap", [](const ApiResult&) {});
        local.advance(100); // received 100 ms later: midpoint sent + 50
        HttpHeaders headers;
        if (c.header) headers.emplace_back("Server-Time", *c.header);
        fakeHttp.last().reply(c.status, "", headers);
        if (c.offset) {
            ASSERT_EQ(api.clock().samples().size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(api.clock().offsetMs(), *c.offset) << c.name;
        } else {
            EXPECT_TRUE(api.clock().samples().empty()) << c.name;
        }
    }
}

// The longer an exchange takes, the less its midpoint says about when the server read its clock.
// 2001 ms is too long for a sample, while the 100 ms of the test above is fine. The answer itself
// is still delivered as a success.
TEST_F(ApiClientTest, SlowExchangeGivesNoSample) {
    auto call = send(client);
    scheduler.advance(2001);
    http.last().reply(200, "{}", {{"server-time", "1767225700000"}});
    EXPECT_TRUE(client.clock().samples().empty());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok());
}

// The client is destroyed while its request is open, and the answer must still be parsed and
// delivered, so the request cannot depend on the client object. The server-time header matters
// here: it takes the answer through the clock code as well, after the client has gone.
TEST_F(ApiClientTest, RequestMayOutliveItsClient) {
    auto transient = std::make_unique<ApiClient>(http, scheduler, ApiConfig{"https://wrenfold.test", nullptr, nullptr});
    auto call = send(*transient);
    // Without a time zone function some zone must still be sent; which one is left open.
    EXPECT_FALSE(http.last().header("x-timezone").value_or("").empty());
    transient.reset();
    http.last().reply(200, "[]", {{"server-time", "1767225601000"}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].body(), json::array());
}

} // namespace
} // namespace wrenfold
