/*
 * Exercises the bootstrap, time-entry, work-item and workspace-switch endpoints over real HTTP,
 * against a server the fixture starts anew for each test. SetUp signs the demo user in and the
 * tests send that token with their requests. The expected ids, roles and counts come from the demo
 * seed, so a change to the seed must be matched here. The range test takes today's date from the
 * running entry instead of the local clock.
 */
#include "devserver/DemoSeed.h"
#include "devserver/HttpAnswers.h"
#include "tests/devserver/DevServerFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace wrenfold::devserver::test {
namespace {

class DataApiTest : public DevServerFixture {
protected:
    void SetUp() override {
        // The base SetUp has to run first, as it starts the server that signIn talks to.
        DevServerFixture::SetUp();
        token_ = signIn(kDemoEmail);
    }
    // Returns a pointer into the list, or null when no item has the id. It is valid only while the
    // list lives, so callers keep the parsed body in a local variable and search in that.
    static const Json* findById(const Json& list, const std::string& id) {
        for (const Json& item : list) {
            if (item.value("id", "") == id) {
                return &item;
            }
        }
        return nullptr;
    }
    std::string token_;
};

TEST_F(DataApiTest, BootstrapDescribesTheDemoWorkspace) {
    const Json b = bodyOf(get("/api/v1/bootstrap", token_));
    EXPECT_EQ(b["user"]["id"], "user-demo");
    EXPECT_EQ(b["workspace"]["id"], "ws-northwind");
    EXPECT_EQ(b["workspace"]["role"], "member");
    EXPECT_EQ(b["workspace"]["timeFormat"], "hh_mm");
    EXPECT_EQ(b["workspace"]["currency"], "EUR");
    EXPECT_EQ(b["workspacePinned"], false);
    EXPECT_EQ(b["profile"]["timezone"], "Europe/Copenhagen");
    ASSERT_EQ(b["workspaces"].size(), 2U);
    EXPECT_EQ(b["workspaces"][1]["role"], "guest");

    const Json* archived = findById(b["projects"], "proj-legacy");
    const Json* untrackable = findById(b["projects"], "proj-retainer");
    const Json* internal = findById(b["projects"], "proj-internal");
    // A missing project ends the test here, before the null pointers would be dereferenced below.
    ASSERT_TRUE(archived && untrackable && internal);
    EXPECT_EQ((*archived)["archived"], true);
    EXPECT_EQ((*untrackable)["canTrack"], false);
    EXPECT_EQ((*internal)["billingType"], "non_billable");
    EXPECT_EQ((*internal)["tasks"][0]["billable"], false);
    EXPECT_EQ((*findById(b["projects"], "proj-website"))["clientName"], "Acme Corp");
    EXPECT_EQ((*findById(b["tasks"], "task-research"))["archived"], true);
    ASSERT_FALSE(b["recent"].empty());
    EXPECT_TRUE(b["recent"][0]["lastUsedAt"].is_number_integer());
    EXPECT_TRUE(b["recent"][0]["count"].is_number_integer());
}

TEST_F(DataApiTest, EveryAnswerCarriesTheServiceClock) {
    struct Probe {
        const char* what;
        httplib::Result result;
        int status;
    };
    // One byte over the limit, and all spaces. Parsed as JSON this would be malformed and give
    // 400, so the 413 expected below shows that size is judged first.
    const std::string huge(kMaxJsonBody + 1, ' ');
    // The requests are sent while this array is being filled, in the order written. The nullptr
    // body is sent as the text null, which is valid JSON but not an object, and is still expected
    // to give 400.
    Probe probes[] = {
        {"success", get("/api/v1/bootstrap", token_), 200},
        {"no session", get("/api/v1/bootstrap", "nope"), 401},
        {"unknown path", get("/api/v1/nothing-here", token_), 404},
        {"malformed JSON", postJson("/api/v1/workspace/switch", nullptr, token_), 400},
        {"oversize JSON", client().Post("/api/v1/workspace/switch", bearer(token_), huge, "application/json"), 413},
        {"sign-in refusal", postJson("/api/auth/sign-in/email", {{"email", "x"}, {"password", "y"}}), 401},
    };
    // This is read after the probes have been answered, so a minute is taken off to leave room for
    // stamps made earlier. The upper bound needs no such margin, because the server runs in this
    // process and reads the same machine's clock.
    const std::int64_t before = nowMs() - 60000;
    for (Probe& p : probes) {
        ASSERT_TRUE(p.result) << p.what;
        EXPECT_EQ(p.result->status, p.status) << p.what;
        const std::string header = p.result->get_header_value("server-time");
        ASSERT_FALSE(header.empty()) << p.what;
        const std::int64_t serverTime = std::stoll(header);
        EXPECT_GT(serverTime, before) << p.what;
        EXPECT_LE(serverTime, nowMs()) << p.what;
        // The sign-in refusal is held only to the status and the clock header; its body isn't
        // checked for a title.
        if (p.status >= 400 && std::string(p.what) != "sign-in refusal") {
            EXPECT_TRUE(bodyOf(p.result)["title"].is_string()) << p.what;
        }
    }
}

// Takes a date as YYYY-MM-DD and goes through sys_days, so that the subtraction crosses months and
// years correctly: 2024-03-01 less one day gives 2024-02-29. Text without digits in the expected
// places makes std::stoi throw.
std::string daysBefore(const std::string& day, int n) {
    const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(day.substr(0, 4))),
                                          std::chrono::month(static_cast<unsigned>(std::stoi(day.substr(5, 2)))),
                                          std::chrono::day(static_cast<unsigned>(std::stoi(day.substr(8, 2))))};
    const std::chrono::year_month_day earlier{std::chrono::sys_days(ymd) - std::chrono::days(n)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(earlier.year()),
                  static_cast<unsigned>(earlier.month()), static_cast<unsigned>(earlier.day()));
    return text;
}

TEST_F(DataApiTest, AnswersAreCompressedWithGzipAndNeverWithBrotli) {
    auto http = client();
    // Leaves the body as it was sent, so that the client's own unpacking plays no part; only the
    // header is compared.
    http.set_decompress(false);
    const auto encodingFor = [&](const char* offered) {
        auto answer =
            http.Get("/api/v1/bootstrap", {{"Authorization", "Bearer " + token_}, {"Accept-Encoding", offered}});
        // EXPECT and not ASSERT, because ASSERT returns nothing and this lambda returns a string.
        // When no answer came, the text returned below matches none of the expected encodings.
        EXPECT_TRUE(answer && answer->status == 200) << offered;
        return answer ? answer->get_header_value("Content-Encoding") : std::string("no answer");
    };
    EXPECT_EQ(encodingFor("gzip, deflate, br"), "gzip");
    // An empty string means the header is absent: a client that offers only Brotli gets the body
    // uncompressed.
    EXPECT_EQ(encodingFor("br"), "");
    EXPECT_EQ(encodingFor("gzip"), "gzip");
}

TEST_F(DataApiTest, RangeListsItsDaysAndTheRunningEntryWhateverItsDay) {
    // A range of days without the running entry still names it.
    const Json past = bodyOf(get("/api/v1/time-entries?from=2001-01-01&to=2001-01-07", token_));
    EXPECT_TRUE(past["entries"].empty());
    ASSERT_TRUE(past["running"].is_object());
    for (const char* key : {"id", "workspaceId", "userId", "projectId", "taskId", "workItemId", "notes", "billable",
                            "spentDate", "accumulatedSeconds", "timerStartedAt", "lockedReason", "version", "deletedAt",
                            "createdAt", "updatedAt", "timezone"}) {
        EXPECT_TRUE(past["running"].contains(key)) << key;
    }
    // Today as the service sees it. Building the ranges from this keeps the test independent of
    // the time zone it runs in.
    const std::string today = past["running"]["spentDate"];

    // Both ends count, so six days back makes seven days: for 2024-03-10 the range starts on
    // 2024-03-04.
    const Json week = bodyOf(get("/api/v1/time-entries?from=" + daysBefore(today, 6) + "&to=" + today, token_));
    ASSERT_EQ(week["entries"].size(), 9U) << "a week of entries, the deleted one included";
    const Json* locked = findById(week["entries"], "seed-entry-09");
    ASSERT_TRUE(locked);
    EXPECT_EQ((*locked)["lockedReason"], "invoiced");
    // When its day is in the range, the running entry appears in the list as well as under its own
    // key.
    EXPECT_TRUE(findById(week["entries"], past["running"]["id"]));
    // A deleted entry stays in the list and is told apart only by its deletedAt, so whoever sums
    // the entries has to look at that field.
    EXPECT_FALSE((*findById(week["entries"], "seed-entry-08"))["deletedAt"].is_null());

    const Json yesterday =
        bodyOf(get("/api/v1/time-entries?from=" + daysBefore(today, 1) + "&to=" + daysBefore(today, 1), token_));
    // The running entry belongs to today, so it isn't one of these two, yet it is still named
    // beside them.
    EXPECT_EQ(yesterday["entries"].size(), 2U);
    EXPECT_EQ(yesterday["running"]["id"], past["running"]["id"]);
}

TEST_F(DataApiTest, MalformedRangesAreRefused) {
    // In order: no dates, no end, an unpadded date, a day that doesn't exist, an end before the
    // start, a range that is too long, and letters for digits. The long one is well formed and
    // spans 1461 days, so only a limit on length can refuse it.
    for (const char* query :
         {"", "from=2024-01-01", "from=2024-01-01&to=2024-1-2", "from=2024-02-30&to=2024-03-01",
          "from=2024-03-02&to=2024-03-01", "from=2020-01-01&to=2024-01-01", "from=abcd-ef-gh&to=2024-01-01"}) {
        auto res = get(std::string("/api/v1/time-entries?") + query, token_);
        EXPECT_EQ(res->status, 400) << query;
        EXPECT_TRUE(bodyOf(res)["detail"].is_string()) << query;
    }
}

TEST_F(DataApiTest, WorkspaceSwitchChangesTheBootstrapAndPinsIt) {
    auto res = postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-harbor"}}, token_);
    ASSERT_EQ(res->status, 200) << res->body;
    const Json b = bodyOf(get("/api/v1/bootstrap", token_));
    EXPECT_EQ(b["workspace"]["id"], "ws-harbor");
    EXPECT_EQ(b["workspace"]["role"], "guest");
    EXPECT_EQ(b["workspacePinned"], true);
    EXPECT_TRUE(b["projects"].empty());
    // A guest may load the bootstrap but not the time entries, so the same token that got 200
    // above gets 403 here.
    EXPECT_EQ(get("/api/v1/time-entries?from=2024-01-01&to=2024-01-02", token_)->status, 403);

    // Three different refusals: an unknown workspace is 404, a value of the wrong type is 422, and
    // a body that isn't an object is 400. None of them may move the user, and the switch back
    // afterwards must still work.
    EXPECT_EQ(postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-nowhere"}}, token_)->status, 404);
    EXPECT_EQ(postJson("/api/v1/workspace/switch", {{"workspaceId", 7}}, token_)->status, 422);
    EXPECT_EQ(postJson("/api/v1/workspace/switch", Json::array(), token_)->status, 400);
    EXPECT_EQ(postJson("/api/v1/workspace/switch", {{"workspaceId", "ws-northwind"}}, token_)->status, 200);
    EXPECT_EQ(bodyOf(get("/api/v1/bootstrap", token_))["workspace"]["id"], "ws-northwind");
}

TEST_F(DataApiTest, WorkItemsListOpenAndDoneItemsInOrder) {
    const Json items = bodyOf(get("/api/v1/work-items", token_))["items"];
    ASSERT_EQ(items.size(), 6U);
    EXPECT_EQ(items[0]["number"], 101);
    EXPECT_EQ(items[0]["status"], "in_progress");
    EXPECT_EQ(items[0]["assigneeIds"], Json::array({"user-demo"}));
    EXPECT_EQ(items[0]["projectId"], "proj-website");
    // Items with equal positions also pass, since std::is_sorted only objects when a later item
    // compares less than an earlier one.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                               [](const Json& a, const Json& b) { return a["position"] < b["position"]; }));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const Json& i) { return i["status"] == "done"; }));
    EXPECT_FALSE(items[5].contains("projectId")) << "an item without a project has no projectId";
}

} // namespace
} // namespace wrenfold::devserver::test
