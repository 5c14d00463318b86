/*
 * Drives ExpenseEditor from opening to the requests it sends, over a fake HTTP layer. open()
 * builds an editor from an optional expense, defaults and a workspace and answers the categories
 * request; the tests then set fields, call save() or pressDelete(), and reply to or fail the
 * exchange by hand. A new expense goes out as one multipart POST, while an existing one is sent as
 * a PATCH of the changed fields, followed by a separate receipt request if needed. Success is seen
 * in the saved counter, failure in error(), with the entered values kept.
 */
#include "core/Money.h"
#include "tests/ui/expense/ExpenseFixture.h"
#include "ui/entry/PickerChoices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace wrenfold {
namespace {

using test::expense;
using test::ExpenseHttp;

class ExpenseEditorTest : public ::testing::Test {
protected:
    // The remembered categories outlive an editor, so without clearing them a test would start
    // with the list an earlier one left behind.
    void SetUp() override { rememberedExpenseCategories().clear(); }

    ExpenseWorkspace workspace(nlohmann::json bootstrap = test::expenseBootstrap()) {
        // The choices are worked out before the bootstrap is moved into the result; the other way
        // round they would be built from a moved-from value.
        auto choices = pickerChoices(bootstrap, EntryState{}, true);
        return {std::move(bootstrap), std::move(choices.options), std::move(choices.scores)};
    }

    // Replaces the previous editor, so a reference returned by an earlier open() must not be used
    // after this call. The three defaults are project, work item and date.
    ExpenseEditor& open(std::optional<Expense> expense, ExpenseDefaults defaults = {{}, {}, "2026-03-02"},
                        ExpenseWorkspace ws = {}) {
        // Both parts are checked because a workspace without projects also has no options. Its
        // bootstrap is not null, so it is kept and not swapped for the standard one.
        if (ws.options.empty() && ws.bootstrap.is_null()) ws = workspace();
        editor = std::make_unique<ExpenseEditor>(
            net.requests, std::move(expense), std::move(defaults), std::move(ws),
            ExpenseEditor::Events{[this] { ++changes; }, [this] { ++saved; }, [this] { ++amountFocused; }});
        editor->start();
        // The categories request of the opening.
        if (auto* categories = net.http.findPending("GET", "/categories")) {
            categories->replyJson(200, {{"categories", {"Travel", "Taxi", "Meals", "Hotel"}}});
        }
        // Taken after the opening requests, so writes() counts only what the test causes
        // afterwards.
        requestsAtOpen = net.http.count();
        return *editor;
    }

    [[nodiscard]] std::size_t writes() const { return net.http.count() - requestsAtOpen; }

    // Declared before the editor, which is therefore destroyed while the requests object it was
    // given still exists.
    ExpenseHttp net;
    std::unique_ptr<ExpenseEditor> editor;
    std::size_t requestsAtOpen = 0;
    // open() does not reset these counters; a test that opens several editors sets the ones it
    // compares back to zero itself.
    int changes = 0;
    int saved = 0;
    int amountFocused = 0;
};

WorkItem item(std::string id, std::int64_t number, std::string title, std::optional<std::string> projectId) {
    WorkItem made;
    made.id = std::move(id);
    made.number = number;
    made.title = std::move(title);
    made.projectId = std::move(projectId);
    return made;
}

// Returns a reader, not the content, because the editor asks for the bytes only once it accepts a
// file. The lambda holds its own copy of the string, and an empty optional from such a reader
// would mean that the file can't be read.
std::function<std::optional<std::string>()> bytes(const std::string& content) {
    return [content] { return std::optional<std::string>(content); };
}

TEST_F(ExpenseEditorTest, NewExpenseStartsFromTheDefaults) {
    auto& e = open(std::nullopt, {"p-ops", std::nullopt, "2026-03-04"});
    EXPECT_EQ(e.title(), "New expense");
    EXPECT_EQ(e.dialogName(), "New expense");
    EXPECT_FALSE(e.readOnly());
    EXPECT_EQ(e.projectId(), "p-ops");
    EXPECT_EQ(e.date(), "2026-03-04");
    EXPECT_EQ(e.amountText(), "");
    EXPECT_EQ(e.category(), "");
    EXPECT_EQ(e.notes(), "");
    EXPECT_EQ(e.currency(), "EUR");
    EXPECT_EQ(e.byline(), "");
    // p-ops is a non-billable project, so choosing it by default already rules billing out.
    EXPECT_FALSE(e.billableAllowed());
    EXPECT_FALSE(e.billableShown());
    EXPECT_FALSE(e.canDelete());
}

TEST_F(ExpenseEditorTest, WithoutADefaultTheBestScoredProjectIsProposed) {
    auto bootstrap = test::expenseBootstrap();
    // Options are sorted by name: Operations, then Website.
    EXPECT_EQ(open(std::nullopt, {{}, {}, "2026-03-02"}, workspace(bootstrap)).projectId(), "p-ops")
        << "no scores: the first option";

    // One recent entry is enough to lift Website above Operations, which otherwise wins by sorting
    // first.
    bootstrap["recent"] = {{{"projectId", "p-web"}, {"taskId", "t-dev"}, {"lastUsedAt", 1'700'000'000'000}}};
    EXPECT_EQ(open(std::nullopt, {{}, {}, "2026-03-02"}, workspace(bootstrap)).projectId(), "p-web");

    bootstrap["projects"] = nlohmann::json::array();
    auto& none = open(std::nullopt, {{}, {}, "2026-03-02"}, workspace(bootstrap));
    EXPECT_FALSE(none.projectId().has_value());
    // With no project chosen, nothing rules billing out.
    EXPECT_TRUE(none.billableAllowed());
}

TEST_F(ExpenseEditorTest, CurrencyFallsBackToTheWorkspacesThenUsd) {
    EXPECT_EQ(open(expense({{"currency", "GBP"}})).currency(), "GBP");
    // An empty currency is treated like a missing one and gives way to the workspace's EUR.
    EXPECT_EQ(open(expense({{"currency", ""}})).currency(), "EUR");
    auto bootstrap = test::expenseBootstrap();
    bootstrap["workspace"].erase("currency");
    EXPECT_EQ(open(std::nullopt, {{}, {}, "2026-03-02"}, workspace(bootstrap)).currency(), "USD");
}

TEST_F(ExpenseEditorTest, ExistingExpenseStartsFromItsOwnValues) {
    auto& e = open(expense({{"workItemId", "wi-7"},
                            {"workItemNumber", 7},
                            {"workItemTitle", "Launch"},
                            {"createdByAgentName", "Receipt bot"}}),
                   {{}, {}, "2026-03-02"});
    EXPECT_EQ(e.title(), "Edit expense");
    EXPECT_EQ(e.projectId(), "p-web");
    ASSERT_TRUE(e.linkedWorkItem());
    // The list of work items was not set, so the link has to come from the fields of the expense
    // itself.
    EXPECT_EQ(*e.linkedWorkItem(), (LinkedWorkItem{"wi-7", 7, "Launch"}));
    // The amount is held in minor units, so 4550 stands for 45.50. The expected text goes through
    // formatAmountInput to follow its way of writing decimals.
    EXPECT_EQ(e.amountText(), formatAmountInput(4550));
    EXPECT_EQ(e.date(), "2026-03-02");
    EXPECT_EQ(e.category(), "Travel");
    EXPECT_EQ(e.notes(), "Train to Leeds");
    EXPECT_TRUE(e.billableShown());
    EXPECT_EQ(e.byline(), "Ada Lovelace · by Receipt bot");
    EXPECT_TRUE(e.receiptShown());
    EXPECT_EQ(e.receiptName(), "ticket.pdf");
    // The link narrows the web report to the expense's own day by using it as both ends of the
    // range.
    EXPECT_EQ(e.receiptWebUrl(), "https://wrenfold.test/app/reports/expenses?from=2026-03-02&to=2026-03-02");
    EXPECT_TRUE(e.canDelete());
}

TEST_F(ExpenseEditorTest, AnExpenseThatCannotChangeSaysWhy) {
    struct Case {
        const char* what;
        std::optional<Expense> expense;
        const char* reason;
    };
    // The last two cases both have canEdit false. Being on an invoice is the more specific reason,
    // so it replaces the general one.
    const Case cases[] = {
        {"a new expense", std::nullopt, ""},
        {"an expense the user may change", expense(), ""},
        {"one the user may not change", expense({{"canEdit", false}}),
         "You can look at this expense, but not change it."},
        {"one on an invoice", expense({{"canEdit", false}, {"invoiced", true}}),
         "On an invoice, so it can't change. Void the invoice on the web to change it."},
    };
    for (const auto& c : cases) EXPECT_EQ(open(c.expense).readOnlyReason(), c.reason) << c.what;
}

TEST_F(ExpenseEditorTest, ReadOnlyExpenseChangesNothingAndSendsNothing) {
    auto& e = open(expense({{"canEdit", false}}));
    EXPECT_EQ(e.title(), "Expense");
    EXPECT_EQ(e.dialogName(), "Edit expense");
    EXPECT_TRUE(e.readOnly());
    EXPECT_FALSE(e.canDelete());
    // The setters ignore the call instead of failing, so the values read at the end are still
    // those of the expense.
    e.setNotes("changed");
    e.setAmountText("1");
    e.setCategory("Other");
    e.chooseProject("p-ops");
    e.removeReceipt();
    // The file itself would be accepted by type and size, so the refusal comes from the read-only
    // state.
    EXPECT_FALSE(e.offerReceipt("a.png", "image/png", 3, bytes("png")));
    e.save();
    // Pressed twice because on an editable expense the first press only arms and the second one
    // deletes.
    e.pressDelete();
    e.pressDelete();
    EXPECT_EQ(e.notes(), "Train to Leeds");
    EXPECT_EQ(e.projectId(), "p-web");
    EXPECT_TRUE(e.receiptShown());
    EXPECT_FALSE(e.deleteArmed());
    EXPECT_EQ(writes(), 0u);
}

TEST_F(ExpenseEditorTest, DefaultWorkItemIsLinkedOnceTheListShowsItUnlessTheUserLinkedOne) {
    auto& e = open(std::nullopt, {"p-web", "wi-2", "2026-03-02"});
    EXPECT_FALSE(e.linkedWorkItem());
    // wi-2 is not in this list, so the default stays pending and is tried again when the next list
    // arrives.
    e.setWorkItems({item("wi-1", 1, "Other", "p-web")});
    EXPECT_FALSE(e.linkedWorkItem());
    e.setWorkItems({item("wi-1", 1, "Other", "p-web"), item("wi-2", 2, "Launch", "p-web")});
    ASSERT_TRUE(e.linkedWorkItem());
    EXPECT_EQ(e.linkedWorkItem()->id, "wi-2");

    auto& unlinked = open(std::nullopt, {"p-web", "wi-2", "2026-03-02"});
    unlinked.setWorkItems({item("wi-1", 1, "Other", "p-web")});
    // Picking and then unlinking leaves no link, just as at the start, but it counts as a choice.
    // The default must not come back when wi-2 is listed after all.
    unlinked.pickWorkItem(item("wi-1", 1, "Other", "p-web"));
    unlinked.unlinkWorkItem();
    unlinked.setWorkItems({item("wi-1", 1, "Other", "p-web"), item("wi-2", 2, "Launch", "p-web")});
    EXPECT_FALSE(unlinked.linkedWorkItem()) << "the user's own choice stands";
}

TEST_F(ExpenseEditorTest, PickingAWorkItemOfAnotherTrackableProjectChoosesThatProject) {
    auto& e = open(std::nullopt, {"p-web", std::nullopt, "2026-03-02"});
    // p-ops can be chosen, p-old is archived, and the third item has no project, which covers the
    // ways a picked item can affect the project.
    e.setWorkItems({item("wi-1", 1, "Ops task", "p-ops"), item("wi-2", 2, "Archived", "p-old"),
                    item("wi-3", 3, "Loose", std::nullopt)});
    e.pickWorkItem(item("wi-1", 1, "Ops task", "p-ops"));
    EXPECT_EQ(e.projectId(), "p-ops");

    e.pickWorkItem(item("wi-2", 2, "Archived", "p-old"));
    EXPECT_EQ(e.projectId(), "p-ops") << "an archived project is not chosen";
    e.pickWorkItem(item("wi-3", 3, "Loose", std::nullopt));
    EXPECT_EQ(e.projectId(), "p-ops");
    // The project stays as it was, but the item is linked all the same.
    EXPECT_EQ(e.linkedWorkItem()->id, "wi-3");
}

TEST_F(ExpenseEditorTest, ChoosingAnotherProjectUnlinksAWorkItemOfAKnownOtherProject) {
    auto& e = open(std::nullopt, {"p-web", std::nullopt, "2026-03-02"});
    e.setWorkItems({item("wi-1", 1, "Web task", "p-web"), item("wi-3", 3, "Loose", std::nullopt)});
    e.pickWorkItem(item("wi-1", 1, "Web task", "p-web"));
    // Choosing the project that is already set must not drop the link.
    e.chooseProject("p-web");
    EXPECT_TRUE(e.linkedWorkItem());
    e.chooseProject("p-ops");
    EXPECT_FALSE(e.linkedWorkItem());

    e.pickWorkItem(item("wi-3", 3, "Loose", std::nullopt));
    e.chooseProject("p-web");
    EXPECT_TRUE(e.linkedWorkItem()) << "a work item without a project stays";

    // Not in the list: its project is the expense's.
    auto& existing = open(expense({{"workItemId", "wi-9"}, {"workItemNumber", 9}}));
    existing.chooseProject("p-ops");
    EXPECT_FALSE(existing.linkedWorkItem());
}

TEST_F(ExpenseEditorTest, AmountIsTidiedOnLeavingTheFieldWhenItReads) {
    auto& e = open(std::nullopt);
    // A comma is read as the decimal sign, so "12,5" becomes 1250 minor units and is then shown in
    // the normal form.
    e.setAmountText("12,5");
    e.amountLeft();
    EXPECT_EQ(e.amountText(), formatAmountInput(1250));
    // Text that can't be read as an amount is left alone, so the user can correct it.
    e.setAmountText("twelve");
    e.amountLeft();
    EXPECT_EQ(e.amountText(), "twelve");
}

// The field shows what is typed; leaving it or saving shows the date that is kept again.
TEST_F(ExpenseEditorTest, EmptiedDateIsIgnoredAndTheKeptOneShownAgain) {
    // Two values are kept: dateText() is what was typed, and date() is the last valid day.
    // "2026-02-30" has the right shape but is no calendar day, so it is turned down like the
    // unfinished ones.
    auto& e = open(std::nullopt, {"p-web", std::nullopt, "2026-03-02"});
    for (const char* typed : {"", "--", "2026-03-", "2026-02-30"}) {
        e.setDate(typed);
        EXPECT_EQ(e.dateText(), typed) << "while typing";
        EXPECT_EQ(e.date(), "2026-03-02") << typed;
        e.dateLeft();
        EXPECT_EQ(e.dateText(), "2026-03-02") << typed;
    }
    e.setDate("2026-03-05");
    EXPECT_EQ(e.date(), "2026-03-05");
    e.dateLeft();
    EXPECT_EQ(e.dateText(), "2026-03-05");

    // save() is called without dateLeft(), so saving itself has to bring back the kept date.
    e.setDate("2026-0");
    e.setAmountText("3");
    e.save();
    EXPECT_EQ(e.dateText(), "2026-03-05") << "the date the request sends";
    auto* post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(ExpenseHttp::part(*post, "spentDate")->value, "2026-03-05");
}

TEST_F(ExpenseEditorTest, CategoryChipsFollowTheTypedText) {
    struct Case {
        std::string typed;
        std::vector<std::string> chips;
    };
    // The typed text is trimmed and compared as a prefix without regard to case: "  TA " matches
    // "Taxi" but not "Travel". A category typed in full gives no chips, since there is nothing
    // left to complete.
    const std::vector<Case> cases = {
        {"", {"Travel", "Taxi", "Meals", "Hotel"}},
        {"t", {"Travel", "Taxi"}},
        {"  TA ", {"Taxi"}},
        {"taxi", {}},
        {"Taxis", {}},
    };
    auto& e = open(std::nullopt);
    for (const auto& c : cases) {
        e.setCategory(c.typed);
        EXPECT_EQ(e.categoryChips(), c.chips) << "typed: '" << c.typed << "'";
    }
    // All seven names match "A", and the number of chips stops at six.
    e.setCategories({"a1", "a2", "a3", "a4", "a5", "a6", "a7"});
    e.setCategory("A");
    EXPECT_EQ(e.categoryChips().size(), 6u);
}

TEST_F(ExpenseEditorTest, CategoriesAreRememberedForTheNextEditorAndAFailureKeepsThem) {
    open(std::nullopt);
    EXPECT_EQ(rememberedExpenseCategories().size(), 4u);
    // Built by hand because open() would answer the categories request, which has to stay pending
    // here to show the remembered list and then fail.
    editor = std::make_unique<ExpenseEditor>(net.requests, std::nullopt, ExpenseDefaults{{}, {}, "2026-03-02"},
                                             workspace(), ExpenseEditor::Events{});
    editor->start();
    EXPECT_EQ(editor->categoryChips().size(), 4u) << "the last list, before the answer";
    net.http.findPending("GET", "/categories")->fail();
    EXPECT_EQ(editor->categoryChips().size(), 4u);
}

TEST_F(ExpenseEditorTest, ValidationMessagesSendNothing) {
    struct Case {
        std::string amount;
        std::string message;
        bool focusesAmount;
    };
    // Blank text asks for an amount, while zero and unreadable text share the message with the
    // example. All three send the focus back to the amount field.
    const std::vector<Case> cases = {
        {"   ", "Enter the amount.", true},
        {"0", "Enter an amount like 245,50", true},
        {"lots", "Enter an amount like 245,50", true},
    };
    for (const auto& c : cases) {
        auto& e = open(std::nullopt, {"p-web", std::nullopt, "2026-03-02"});
        e.setAmountText(c.amount);
        // Cleared just before save(), so the count of 1 belongs to that call.
        amountFocused = 0;
        e.save();
        EXPECT_EQ(e.error(), c.message) << c.amount;
        EXPECT_EQ(amountFocused, 1);
        EXPECT_FALSE(e.saving());
        EXPECT_EQ(writes(), 0u);
    }
    auto bootstrap = test::expenseBootstrap();
    bootstrap["projects"] = nlohmann::json::array();
    auto& e = open(std::nullopt, {{}, {}, "2026-03-02"}, workspace(bootstrap));
    // The amount is valid, so only the missing project can stop the save.
    e.setAmountText("12");
    e.save();
    EXPECT_EQ(e.error(), "Choose the project the money was spent on.");
    EXPECT_EQ(writes(), 0u);
}

TEST_F(ExpenseEditorTest, NewExpenseIsOneMultipartPostWithTheReceipt) {
    auto& e = open(std::nullopt, {"p-ops", std::nullopt, "2026-03-02"});
    e.setBillable(true); // not allowed on a non-billable project
    e.setAmountText("12,5");
    e.setCategory("  Taxi ");
    e.setNotes(" To the airport ");
    // The string is four bytes long: the hex escape ends before P, which is not a hex digit.
    ASSERT_TRUE(e.offerReceipt("cab.png", "image/png", 4, bytes("\x89PNG")));
    e.save();
    ASSERT_EQ(writes(), 1u);
    auto& post = net.http.last();
    EXPECT_EQ(post.method(), "POST");
    EXPECT_EQ(post.url(), "https://wrenfold.test/api/v1/expenses");
    // The content is in the form parts, so there is neither a body nor a content-type set by the
    // editor; the multipart boundary has to come from whoever encodes the form.
    EXPECT_FALSE(post.request().body.has_value());
    EXPECT_FALSE(post.hasHeader("content-type")) << "the form carries its own type";
    EXPECT_EQ(post.header("authorization"), "Bearer tok");
    ASSERT_TRUE(post.request().form);
    std::vector<std::string> names;
    for (const auto& part : *post.request().form) names.push_back(part.name);
    EXPECT_EQ(names, (std::vector<std::string>{"projectId", "spentDate", "category", "amountMinor", "notes", "billable",
                                               "receipt"}))
        << "no workItemId without a linked work item";
    EXPECT_EQ(ExpenseHttp::part(post, "projectId")->value, "p-ops");
    EXPECT_EQ(ExpenseHttp::part(post, "spentDate")->value, "2026-03-02");
    EXPECT_EQ(ExpenseHttp::part(post, "category")->value, "Taxi");
    EXPECT_EQ(ExpenseHttp::part(post, "notes")->value, "To the airport");
    // Form parts are text, so the number and the flag travel as "1250" and "false". In the JSON
    // patch they keep their own types.
    EXPECT_EQ(ExpenseHttp::part(post, "amountMinor")->value, "1250");
    EXPECT_EQ(ExpenseHttp::part(post, "billable")->value, "false");
    const auto* receipt = ExpenseHttp::part(post, "receipt");
    EXPECT_EQ(receipt->fileName, "cab.png");
    EXPECT_EQ(receipt->contentType, "image/png");
    EXPECT_EQ(receipt->value, "\x89PNG");
    EXPECT_TRUE(e.saving());
    post.replyJson(201, {{"expense", test::expenseJson()}});
    EXPECT_EQ(saved, 1);
}

TEST_F(ExpenseEditorTest, NewExpenseSendsTheLinkedWorkItem) {
    auto& e = open(std::nullopt, {"p-web", "wi-2", "2026-03-02"});
    // Listing wi-2 links the default item, so the test needs no pick of its own.
    e.setWorkItems({item("wi-2", 2, "Launch", "p-web")});
    e.setAmountText("3");
    e.save();
    const auto* part = ExpenseHttp::part(net.http.last(), "workItemId");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->value, "wi-2");
    // Billable was not touched here: true is what a new expense on p-web starts with.
    EXPECT_EQ(ExpenseHttp::part(net.http.last(), "billable")->value, "true");
    EXPECT_EQ(ExpenseHttp::part(net.http.last(), "receipt"), nullptr);
}

TEST_F(ExpenseEditorTest, EditingOnlyTheNotesPatchesOnlyTheNotes) {
    auto& e = open(expense());
    // The trailing space is trimmed before comparing and sending. Fields equal to the opened
    // expense are left out of the patch.
    e.setNotes("Train to York ");
    e.save();
    ASSERT_EQ(writes(), 1u);
    auto& patch = net.http.last();
    EXPECT_EQ(patch.method(), "PATCH");
    EXPECT_EQ(patch.url(), "https://wrenfold.test/api/v1/expenses/exp-1");
    EXPECT_EQ(patch.header("content-type"), "application/json");
    EXPECT_EQ(patch.jsonBody(), (nlohmann::json{{"notes", "Train to York"}}));
    patch.replyJson(200, {{"expense", test::expenseJson()}});
    EXPECT_EQ(writes(), 1u) << "no receipt request";
    EXPECT_EQ(saved, 1);
}

TEST_F(ExpenseEditorTest, EveryChangedFieldIsPatchedWithItsType) {
    auto& e = open(expense());
    e.setWorkItems({item("wi-1", 1, "Ops task", "p-ops")});
    e.pickWorkItem(item("wi-1", 1, "Ops task", "p-ops")); // also chooses p-ops, which is non-billable
    e.setDate("2026-03-01");
    e.setCategory("Rail");
    // One minor unit more than the 4550 of the sample expense, so the smallest change is still
    // noticed.
    e.setAmountText("45,51");
    e.save();
    EXPECT_EQ(net.http.last().jsonBody(), (nlohmann::json{{"projectId", "p-ops"},
                                                          {"workItemId", "wi-1"},
                                                          {"spentDate", "2026-03-01"},
                                                          {"category", "Rail"},
                                                          {"amountMinor", 4551},
                                                          {"billable", false}}));

    auto& unlink = open(expense({{"workItemId", "wi-9"}, {"workItemNumber", 9}}));
    unlink.unlinkWorkItem();
    unlink.save();
    // Removing a link is sent as an explicit null, because a missing field means unchanged.
    EXPECT_EQ(net.http.last().jsonBody(), (nlohmann::json{{"workItemId", nullptr}}));
}

TEST_F(ExpenseEditorTest, RemovingTheReceiptAloneSendsOnlyTheReceiptDelete) {
    auto& e = open(expense());
    e.removeReceipt();
    EXPECT_FALSE(e.receiptShown());
    e.save();
    // No field differs, so the PATCH is skipped and the receipt's own path gets the only request.
    ASSERT_EQ(writes(), 1u);
    EXPECT_EQ(net.http.last().method(), "DELETE");
    EXPECT_EQ(net.http.last().url(), "https://wrenfold.test/api/v1/expenses/exp-1/receipt");
    net.http.last().replyJson(200, {{"expense", test::expenseJson({{"receipt", nullptr}})}});
    EXPECT_EQ(saved, 1);
}

TEST_F(ExpenseEditorTest, NothingChangedSavesWithoutARequest) {
    auto& e = open(expense({{"receipt", nullptr}}));
    e.removeReceipt(); // nothing to remove
    e.save();
    EXPECT_EQ(writes(), 0u);
    // With nothing to send, save() still reports success, so the caller can go on as after a real
    // save.
    EXPECT_EQ(saved, 1);
}

TEST_F(ExpenseEditorTest, AFailedUploadAfterThePatchKeepsEverythingAndRetriesBoth) {
    struct Case {
        const char* name;
        std::function<void(test::FakeHttp::Exchange&)> failUpload;
        std::string message;
    };
    // One case has the service refuse the upload with a reason, the other loses the connection.
    // Both must leave the editor in the same state, ready to retry.
    const std::vector<Case> cases = {
        {"refused",
         [](auto& upload) {
             upload.replyJson(413, {{"title", "Receipt too large"}, {"detail", "Receipts can be up to 25 MB."}});
         },
         "Receipts can be up to 25 MB."},
        {"offline", [](auto& upload) { upload.fail(); }, kExpensesOfflineMessage},
    };
    for (const auto& c : cases) {
        saved = 0;
        auto& e = open(expense());
        e.setNotes("New notes");
        ASSERT_TRUE(e.offerReceipt("new.jpg", "image/jpeg", 3, bytes("jpg")));
        e.save();
        // Answering the PATCH makes the editor send the upload at once, which is why two writes
        // are counted right after this reply.
        net.http.last().replyJson(200, {{"expense", test::expenseJson({{"notes", "New notes"}})}});
        ASSERT_EQ(writes(), 2u) << c.name;
        auto& upload = net.http.last();
        EXPECT_EQ(upload.method(), "POST");
        EXPECT_EQ(upload.url(), "https://wrenfold.test/api/v1/expenses/exp-1/receipt");
        ASSERT_TRUE(upload.request().form);
        ASSERT_EQ(upload.request().form->size(), 1u);
        EXPECT_EQ(upload.request().form->front(), (HttpFormPart{"receipt", "jpg", "new.jpg", "image/jpeg"}));
        c.failUpload(upload);
        EXPECT_EQ(e.error(), c.message) << c.name;
        EXPECT_FALSE(e.saving()) << c.name;
        EXPECT_EQ(saved, 0) << c.name;
        EXPECT_EQ(e.notes(), "New notes") << c.name;
        // The accepted file stays in memory with its bytes, so the retry doesn't have to read it
        // again.
        ASSERT_TRUE(e.newReceipt()) << c.name;
        EXPECT_EQ(e.newReceipt()->name, "new.jpg") << c.name;
        EXPECT_EQ(e.newReceipt()->bytes, "jpg") << c.name;

        // The first PATCH went through, but the notes still differ from the expense the editor was
        // opened with, so they are sent again before the upload.
        e.save();
        ASSERT_EQ(writes(), 3u) << c.name;
        EXPECT_EQ(net.http.last().method(), "PATCH") << "diffed against the expense as it was opened";
        // An empty object is enough as the answer here, and the upload below succeeds with no
        // body: the status decides.
        net.http.last().replyJson(200, nlohmann::json::object());
        EXPECT_EQ(net.http.last().url(), "https://wrenfold.test/api/v1/expenses/exp-1/receipt") << c.name;
        net.http.last().reply(200, "");
        EXPECT_EQ(writes(), 4u) << c.name;
        EXPECT_EQ(saved, 1) << c.name;
    }
}

TEST_F(ExpenseEditorTest, OfflineWritesFailWithTheOfflineMessageAndKeepTheValues) {
    auto& e = open(std::nullopt, {"p-web", std::nullopt, "2026-03-02"});
    e.setAmountText("9");
    e.setNotes("Parking");
    ASSERT_TRUE(e.offerReceipt("p.pdf", "application/pdf", 3, bytes("pdf")));
    e.save();
    // The transport's own text is not shown; the user gets the offline message instead.
    net.http.last().fail("Connection refused");
    EXPECT_EQ(e.error(), "You're offline. Expenses need a connection, so try again when you're back.");
    EXPECT_FALSE(e.saving());
    EXPECT_EQ(e.amountText(), "9");
    EXPECT_EQ(e.notes(), "Parking");
    ASSERT_TRUE(e.newReceipt());
    EXPECT_EQ(e.newReceipt()->name, "p.pdf");

    auto& existing = open(expense());
    // The first press arms, the second sends the DELETE, which fails with the same message as a
    // save.
    existing.pressDelete();
    existing.pressDelete();
    net.http.last().fail();
    EXPECT_EQ(existing.error(), kExpensesOfflineMessage);
}

TEST_F(ExpenseEditorTest, ServiceRefusalsShowDetailThenTitleThenTheStatus) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    // Detail wins over title, and the status is used when neither has text. An empty body, a body
    // that is not JSON and an empty detail all fall through to it.
    const std::vector<Case> cases = {
        {422, R"({"title":"Invalid expense","detail":"Invalid date"})", "Invalid date"},
        {423, R"({"title":"Locked"})", "Locked"},
        {422, "", "Couldn't save the expense (422)"},
        {500, "<html>oops</html>", "Couldn't save the expense (500)"},
        {409, R"({"detail":""})", "Couldn't save the expense (409)"},
    };
    for (const auto& c : cases) {
        auto& e = open(expense());
        e.setNotes("x");
        e.save();
        net.http.last().reply(c.status, c.body);
        EXPECT_EQ(e.error(), c.message) << c.status << " " << c.body;
        EXPECT_FALSE(e.saving());
    }
}

TEST_F(ExpenseEditorTest, DeleteArmsFirstThenDeletes) {
    auto& e = open(expense());
    e.pressDelete();
    EXPECT_TRUE(e.deleteArmed());
    EXPECT_EQ(writes(), 0u);
    e.pressDelete();
    EXPECT_TRUE(e.saving());
    ASSERT_EQ(writes(), 1u);
    EXPECT_EQ(net.http.last().method(), "DELETE");
    EXPECT_EQ(net.http.last().url(), "https://wrenfold.test/api/v1/expenses/exp-1");
    // The DELETE is still unanswered, so another press and a save are both ignored and the count
    // stays at 1.
    e.pressDelete();
    e.save();
    EXPECT_EQ(writes(), 1u) << "one request at a time";
    net.http.last().replyJson(404, {{"detail", "That expense doesn't exist."}});
    EXPECT_EQ(e.error(), "That expense doesn't exist.");
    EXPECT_FALSE(e.saving());
    EXPECT_TRUE(e.deleteArmed()) << "stays armed";
    // Since the editor is still armed after the refusal, one press is enough to try again.
    e.pressDelete();
    net.http.last().reply(204);
    EXPECT_EQ(saved, 1);
}

TEST_F(ExpenseEditorTest, NewExpenseHasNoDelete) {
    auto& e = open(std::nullopt);
    // There is no stored expense to delete, so the press does not even arm.
    e.pressDelete();
    EXPECT_FALSE(e.deleteArmed());
    EXPECT_EQ(writes(), 0u);
}

TEST_F(ExpenseEditorTest, ReceiptRulesRefuseBeforeReading) {
    struct Case {
        std::string name;
        std::string type;
        std::int64_t size;
        std::string error; // empty: taken
    };
    // Exactly 25,000,000 bytes is accepted and one more is refused, so the limit is counted in
    // decimal megabytes. Either the name or the type can qualify a file: "IMG_1.HEIC" has no type,
    // and "scan" has no extension.
    const std::vector<Case> cases = {
        {"notes.txt", "text/plain", 10, "A receipt must be a photo or a PDF."},
        {"big.jpg", "image/jpeg", 30'000'000, "Receipts can be up to 25 MB."},
        {"edge.jpg", "image/jpeg", 25'000'000, ""},
        {"just-over.pdf", "application/pdf", 25'000'001, "Receipts can be up to 25 MB."},
        {"IMG_1.HEIC", "", 10, ""},
        {"scan", "application/pdf", 10, ""},
        {"photo", "image/tiff", 10, ""},
        {"archive.zip", "application/zip", 10, "A receipt must be a photo or a PDF."},
    };
    for (const auto& c : cases) {
        auto& e = open(expense());
        // Marks the stored receipt for removal first, so that each case shows whether the offered
        // file took the mark away.
        e.removeReceipt();
        int reads = 0;
        // The size is passed separately from the reader, so a file that is too large can be
        // refused without loading it.
        const bool taken = e.offerReceipt(c.name, c.type, c.size, [&]() -> std::optional<std::string> {
            ++reads;
            return std::string("bytes");
        });
        EXPECT_EQ(taken, c.error.empty()) << c.name;
        EXPECT_EQ(e.error(), c.error) << c.name;
        EXPECT_EQ(reads, taken ? 1 : 0) << c.name;
        EXPECT_EQ(e.removalMarked(), !taken) << "taking a file clears the removal mark: " << c.name;
    }
}

TEST_F(ExpenseEditorTest, TakingAFileClearsTheErrorAndAnUnreadableFileIsReported) {
    auto& e = open(expense());
    e.offerReceipt("notes.txt", "text/plain", 10, bytes("x"));
    EXPECT_FALSE(e.error().empty());
    EXPECT_TRUE(e.offerReceipt("a.png", "image/png", 1, bytes("p")));
    EXPECT_EQ(e.error(), "");
    EXPECT_EQ(e.receiptName(), "a.png");
    // Type and size pass, but the reader returns nothing. The offer fails only at that point, and
    // a.png must not have been dropped before it.
    EXPECT_FALSE(e.offerReceipt("gone.png", "image/png", 1, [] { return std::optional<std::string>(); }));
    EXPECT_EQ(e.error(), "Couldn't read gone.png.");
    EXPECT_EQ(e.receiptName(), "a.png") << "the file taken before stays";
    // One call drops the new file and also marks the receipt the expense already had, so the old
    // one does not come back into view.
    e.removeReceipt();
    EXPECT_FALSE(e.newReceipt());
    EXPECT_TRUE(e.removalMarked());
}

TEST(ExpensePathTest, TheIdIsOnePathSegment) {
    EXPECT_EQ(expensePath("exp-1_a.b~"), "/api/v1/expenses/exp-1_a.b~");
    // The slash is encoded, which keeps the whole id in one segment. The dots stay as they are in
    // this longer id and are encoded only when ".." is the entire id, as in the next case.
    EXPECT_EQ(expensePath("../admin"), "/api/v1/expenses/..%2Fadmin");
    EXPECT_EQ(expensePath(".."), "/api/v1/expenses/%2E%2E");
    EXPECT_EQ(expensePath("a?b#c d"), "/api/v1/expenses/a%3Fb%23c%20d");
}

} // namespace
} // namespace wrenfold
