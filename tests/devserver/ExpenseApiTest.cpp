/*
 * Exercises the expense endpoints over HTTP: the day list, categories, creating by multipart form,
 * patching, receipts, deleting and the refusals. SetUp signs in and learns today's date; form()
 * supplies a valid expense, which the tests alter in one place to see what that change does. Tests
 * of refused writes read the day list again afterwards where they need to show that the stored
 * expense is unchanged.
 */
#include "devserver/DemoSeed.h"
#include "tests/devserver/DevServerFixture.h"

namespace wrenfold::devserver::test {
namespace {

class ExpenseApiTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        token_ = signIn(kDemoEmail);
        // The range is long past and lists nothing, but the answer still names the running entry,
        // whose spentDate is today for the service.
        const Json running = bodyOf(get("/api/v1/time-entries?from=2001-01-01&to=2001-01-01", token_))["running"];
        today_ = running.value("spentDate", "");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on
        // today_ being set.
        ASSERT_FALSE(today_.empty());
    }
    Json day(const std::string& date) {
        return bodyOf(get("/api/v1/expenses?from=" + date + "&to=" + date + "&mine=true", token_));
    }
    httplib::Result create(const httplib::MultipartFormDataItems& items) {
        return client().Post("/api/v1/expenses", bearer(token_), items);
    }
    httplib::Result patch(const std::string& id, const Json& body) {
        return client().Patch("/api/v1/expenses/" + id, bearer(token_), body.dump(), "application/json");
    }
    // A complete, valid expense without a receipt. The order matters, because one test replaces
    // the project through items[0]. Amounts are whole minor units, so 1250 is 12.50 in the
    // workspace's currency.
    static httplib::MultipartFormDataItems form(const std::string& amount = "1250") {
        return {{"projectId", "proj-website", "", ""}, {"workItemId", "wi-102", "", ""},
                {"spentDate", "2026-03-04", "", ""},   {"category", "Meals", "", ""},
                {"amountMinor", amount, "", ""},       {"notes", "Client dinner", "", ""},
                {"billable", "true", "", ""}};
    }
    std::string token_;
    std::string today_;
};

TEST_F(ExpenseApiTest, DayListCarriesTotalsAndTheExpenseFields) {
    const Json list = day(today_);
    ASSERT_EQ(list["expenses"].size(), 2U);
    // The total is the sum of the two seeded expenses, 14070 in minor units.
    EXPECT_EQ(list["totals"]["amountMinor"], 4850 + 9220);
    EXPECT_EQ(list["totals"]["currency"], "EUR");
    const Json& train = list["expenses"][0];
    EXPECT_EQ(train["projectName"], "Website relaunch");
    EXPECT_EQ(train["projectColor"], "#4f46e5");
    EXPECT_EQ(train["workItemNumber"], 101);
    EXPECT_EQ(train["workItemTitle"], "Fix login redirect");
    EXPECT_EQ(train["receipt"]["name"], "receipt.png");
    EXPECT_EQ(train["canEdit"], true);
    EXPECT_EQ(train["userName"], "Dana Demo");
    // The second expense has neither a receipt nor a work item, and its answer says so with null
    // values.
    EXPECT_TRUE(list["expenses"][1]["receipt"].is_null());
    EXPECT_TRUE(list["expenses"][1]["workItemId"].is_null());
    EXPECT_EQ(get("/api/v1/expenses?from=2024-01-02&to=2024-01-01", token_)->status, 400);
}

TEST_F(ExpenseApiTest, CategoriesIncludeTheWorkspaceList) {
    const Json categories = bodyOf(get("/api/v1/expenses/categories", token_))["categories"];
    EXPECT_NE(std::find(categories.begin(), categories.end(), "Travel"), categories.end());
    EXPECT_NE(std::find(categories.begin(), categories.end(), "Office supplies"), categories.end());
}

TEST_F(ExpenseApiTest, CreateWithAReceiptThenChangeAndDeleteIt) {
    auto items = form();
    // The parts of an item are its name, content, file name and content type. The file name is
    // what comes back later as the receipt's name.
    items.push_back({"receipt", "%PDF-1.4 test", "bill.pdf", "application/pdf"});
    auto created = create(items);
    ASSERT_EQ(created->status, 201) << created->body;
    const Json expense = bodyOf(created)["expense"];
    const std::string id = expense["id"];
    EXPECT_EQ(expense["amountMinor"], 1250);
    EXPECT_EQ(expense["currency"], "EUR");
    EXPECT_EQ(expense["workItemNumber"], 102);
    EXPECT_EQ(expense["receipt"]["name"], "bill.pdf");
    EXPECT_EQ(day("2026-03-04")["expenses"].size(), 1U);
    auto file = get("/api/v1/expenses/" + id + "/receipt", token_);
    EXPECT_EQ(file->body, "%PDF-1.4 test");

    // A null clears the work item, while a key that isn't sent, such as category, keeps its stored
    // value.
    auto changed = patch(id, {{"notes", "Team dinner"}, {"workItemId", nullptr}});
    ASSERT_EQ(changed->status, 200) << changed->body;
    EXPECT_EQ(bodyOf(changed)["expense"]["notes"], "Team dinner");
    EXPECT_EQ(bodyOf(changed)["expense"]["category"], "Meals") << "keys not sent stay";
    EXPECT_TRUE(bodyOf(changed)["expense"]["workItemId"].is_null());

    auto removed = client().Delete("/api/v1/expenses/" + id + "/receipt", bearer(token_));
    EXPECT_TRUE(bodyOf(removed)["expense"]["receipt"].is_null());
    // The content begins with byte 0x89 and the letters PNG, as a PNG file does. It is attached
    // after the first receipt was removed.
    httplib::MultipartFormDataItems upload = {{"receipt", "\x89PNG....", "photo.png", "image/png"}};
    auto attached = client().Post("/api/v1/expenses/" + id + "/receipt", bearer(token_), upload);
    EXPECT_EQ(bodyOf(attached)["expense"]["receipt"]["name"], "photo.png");

    EXPECT_EQ(client().Delete("/api/v1/expenses/" + id, bearer(token_))->status, 204);
    // A deleted expense is answered as if it had never existed, and it also leaves the day list.
    EXPECT_EQ(patch(id, {{"notes", "gone"}})->status, 404);
    EXPECT_TRUE(day("2026-03-04")["expenses"].empty());
}

TEST_F(ExpenseApiTest, NonBillableProjectsSaveNonBillable) {
    auto items = form();
    // The form still says billable is true, so the false expected below has to come from the
    // project.
    items[0].content = "proj-internal";
    auto created = create(items);
    ASSERT_EQ(created->status, 201);
    EXPECT_EQ(bodyOf(created)["expense"]["billable"], false);
}

struct FormRefusal {
    const char* field;
    const char* value;
    int status;
};

// The parameter comes in through WithParamInterface because ExpenseApiTest already derives from
// testing::Test; TestWithParam would add a second Test base.
class ExpenseFormRefusalTest : public ExpenseApiTest, public ::testing::WithParamInterface<FormRefusal> {};

TEST_P(ExpenseFormRefusalTest, RefusesTheBadField) {
    auto items = form();
    bool replaced = false;
    for (auto& item : items) {
        if (item.name == GetParam().field) {
            item.content = GetParam().value;
            replaced = true;
        }
    }
    // Only a field that form() lacks gets here. In the table below that is receipt, which is
    // therefore added as a text file.
    if (!replaced) {
        items.push_back({GetParam().field, GetParam().value, "notes.txt", "text/plain"});
    }
    auto res = create(items);
    EXPECT_EQ(res->status, GetParam().status) << res->body;
    EXPECT_TRUE(bodyOf(res)["detail"].is_string());
}

// The first project is archived. Amounts must be whole and above zero, so 0, -5 and 12.50 all
// fail, and billable takes no "yes". The category is 61 characters long, which puts the limit
// below that.
INSTANTIATE_TEST_SUITE_P(
    Fields, ExpenseFormRefusalTest,
    ::testing::Values(FormRefusal{"projectId", "proj-legacy", 422}, FormRefusal{"projectId", "", 422},
                      FormRefusal{"workItemId", "wi-999", 422}, FormRefusal{"spentDate", "2026-02-30", 422},
                      FormRefusal{"amountMinor", "0", 422}, FormRefusal{"amountMinor", "-5", 422},
                      FormRefusal{"amountMinor", "12.50", 422}, FormRefusal{"billable", "yes", 422},
                      FormRefusal{"category", "1234567890123456789012345678901234567890123456789012345678901", 422},
                      FormRefusal{"receipt", "plain text", 422}));

TEST_F(ExpenseApiTest, MalformedWritesAreRefused) {
    auto notMultipart = client().Post("/api/v1/expenses", bearer(token_), "{}", "application/json");
    EXPECT_EQ(notMultipart->status, 400);
    // A proper multipart body, but with no part named receipt, so it is 422 and not the 400 given
    // to a body that isn't multipart.
    httplib::MultipartFormDataItems noFile = {{"other", "x", "", ""}};
    EXPECT_EQ(client().Post("/api/v1/expenses/exp-train/receipt", bearer(token_), noFile)->status, 422);
    // In a patch the types count: a form sends its amount as text, but here "12" is refused
    // because it isn't a number, and "true" because it isn't a boolean.
    EXPECT_EQ(patch("exp-train", {{"amountMinor", "12"}})->status, 422);
    EXPECT_EQ(patch("exp-train", {{"amountMinor", 0}})->status, 422);
    EXPECT_EQ(patch("exp-train", {{"billable", "true"}})->status, 422);
    EXPECT_EQ(patch("exp-train", {{"projectId", "proj-none"}})->status, 422);
    auto bad = client().Patch("/api/v1/expenses/exp-train", bearer(token_), "{oops", "application/json");
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(day(today_)["expenses"][0]["amountMinor"], 4850) << "refused writes change nothing";
}

TEST_F(ExpenseApiTest, APatchThatReadsTwoWaysIsRefused) {
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF{\"notes\":\"With a mark\"}", 400},
        {"a member named twice", R"({"amountMinor":100,"amountMinor":999999})", 400},
        {"a member named twice, differently escaped", R"({"notes":"a","no\u0074es":"b"})", 400},
        {"the same name in two objects", R"({"notes":"Plain","x":{"notes":1}})", 200},
    };
    for (const Case& c : cases) {
        auto res = client().Patch("/api/v1/expenses/exp-train", bearer(token_), c.body, "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        if (c.status == 400) {
            EXPECT_EQ(bodyOf(res)["title"], "Malformed JSON") << c.what;
        }
    }
    const Json expense = day(today_)["expenses"][0];
    EXPECT_EQ(expense["amountMinor"], 4850) << "a refused patch changes nothing";
    // Only the last case may write, so its text is the one left; an accepted earlier patch would
    // show in the amount above.
    EXPECT_EQ(expense["notes"], "Plain");
}

TEST_F(ExpenseApiTest, InvoicedAndReadOnlyExpensesCannotChange) {
    auto invoiced = patch("exp-license", {{"notes", "x"}});
    // Being on an invoice gives 423 for both a change and a deletion, while the read-only expense
    // below gives 403, so a client can tell the two apart.
    EXPECT_EQ(invoiced->status, 423);
    EXPECT_EQ(bodyOf(invoiced)["detail"],
              "On an invoice, so it can't change. Void the invoice on the web to change it.");
    EXPECT_EQ(client().Delete("/api/v1/expenses/exp-license", bearer(token_))->status, 423);
    EXPECT_EQ(patch("exp-agent", {{"notes", "x"}})->status, 403);
    EXPECT_EQ(client().Delete("/api/v1/expenses/exp-agent/receipt", bearer(token_))->status, 403);
}

TEST_F(ExpenseApiTest, OversizeBodiesAreRefusedWithAProblem) {
    // 31 MiB is 32505856 bytes. The body isn't multipart either, which for a small one gives 400,
    // so the 413 shows that size is judged first.
    const std::string huge(31 * 1024 * 1024, 'x');
    auto res = client().Post("/api/v1/expenses", bearer(token_), huge, "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(bodyOf(res)["title"], "Payload Too Large");
}

} // namespace
} // namespace wrenfold::devserver::test
