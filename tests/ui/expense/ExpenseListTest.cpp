/*
 * Checks the expense list without a screen: loading a day, turning expenses into display text, and
 * reading answers that are malformed or failed. The loading tests drive the list through the fake
 * HTTP layer, where an answer arrives when the test gives it, so the state between request and
 * answer can be checked. The remaining tests call the parsing and view functions directly and
 * compare their results.
 */
#include "core/Money.h"
#include "tests/ui/expense/ExpenseFixture.h"
#include "ui/expense/DayExpenseList.h"
#include "ui/expense/ExpenseSection.h"

#include <gtest/gtest.h>

namespace wrenfold {
namespace {

using test::ExpenseHttp;

// The total is passed in, not summed from the expenses. Its default of 4550 equals the amount of
// one unpatched fixture expense, so a test with other expenses has to give its own total.
nlohmann::json dayAnswer(nlohmann::json expenses, std::int64_t total = 4550, const char* currency = "EUR") {
    return {{"expenses", std::move(expenses)}, {"totals", {{"amountMinor", total}, {"currency", currency}}}};
}

// `changes` counts the list's change callbacks. `net` stands before `list` because the list is
// constructed from its requests.
class DayExpenseListTest : public ::testing::Test {
protected:
    ExpenseHttp net;
    int changes = 0;
    DayExpenseList list{net.requests, [this] { ++changes; }};
};

TEST_F(DayExpenseListTest, AsksForTheUsersOwnExpensesOfTheShownDay) {
    list.showDay("2026-03-02");
    ASSERT_EQ(net.http.count(), 1u);
    auto& request = net.http.last();
    EXPECT_EQ(request.method(), "GET");
    EXPECT_EQ(request.url(), "https://wrenfold.test/api/v1/expenses?from=2026-03-02&to=2026-03-02&mine=true");
    EXPECT_EQ(request.header("authorization"), "Bearer tok");
    EXPECT_EQ(request.header("x-timezone"), "Europe/Berlin");
    EXPECT_FALSE(request.hasHeader("content-type"));
    EXPECT_FALSE(request.hasHeader("cookie"));
    request.replyJson(200, dayAnswer({test::expenseJson()}));
    ASSERT_TRUE(list.hasExpenses());
    EXPECT_EQ(list.answer()->expenses.front().id, "exp-1");
    EXPECT_EQ(list.answer()->totalMinor, 4550);
    EXPECT_EQ(changes, 1);
    // The day is already shown and answered, so the count stays at 1. A forced refresh goes
    // through `reload` instead.
    list.showDay("2026-03-02");
    EXPECT_EQ(net.http.count(), 1u) << "the same day asks nothing";
}

TEST_F(DayExpenseListTest, ADayChangeDropsTheListAndOnlyTheShownDaysAnswerCounts) {
    list.showDay("2026-03-03");
    net.http.last().replyJson(200, dayAnswer({test::expenseJson()}));
    list.showDay("2026-03-02");
    EXPECT_FALSE(list.answer()) << "nothing is shown until the new day's answer";
    list.showDay("2026-03-01");
    ASSERT_EQ(net.http.count(), 3u);
    // Requests are indexed from 0 in the order sent: 0 is March 3, 1 is March 2, 2 is March 1.
    // Moving on to March 1 while March 2 is unanswered cancels index 1.
    auto& between = net.http.at(1);
    EXPECT_TRUE(between.cancelled()) << "the day in between is no longer asked for";
    net.http.at(2).replyJson(200, dayAnswer(nlohmann::json::array(), 0));
    // An empty answer is still an answer: `answer()` is set while `hasExpenses()` is false, which
    // keeps a day without expenses apart from a day still loading.
    ASSERT_TRUE(list.answer());
    EXPECT_FALSE(list.hasExpenses());
}

TEST_F(DayExpenseListTest, AFailedRequestChangesNothingAndAReloadKeepsTheListUntilItsAnswer) {
    list.showDay("2026-03-02");
    net.http.last().replyJson(200, dayAnswer({test::expenseJson()}));
    list.reload();
    EXPECT_TRUE(list.hasExpenses());
    // An error status and a broken connection are tried separately, since both must leave the old
    // list standing. The last reload then shows that a successful empty answer does replace it.
    net.http.last().reply(500, "");
    EXPECT_TRUE(list.hasExpenses());
    list.reload();
    net.http.last().fail();
    EXPECT_TRUE(list.hasExpenses());
    list.reload();
    net.http.last().replyJson(200, dayAnswer(nlohmann::json::array(), 0));
    EXPECT_FALSE(list.hasExpenses());
}

TEST(ExpenseSectionTest, MainTextCategoryAndTooltipFollowTheNotesAndCategory) {
    struct Case {
        std::string notes, category;
        std::string mainText, categoryText, tooltip;
    };
    // The main text falls back from notes to category to the word "Expense". The category gets its
    // own text only when the notes took the main place, so "Travel" without notes is not shown
    // twice.
    const std::vector<Case> cases = {
        {"Train", "Travel", "Train", "Travel", "Train"},
        {"", "Travel", "Travel", "", "Travel"},
        {"Train", "", "Train", "", "Train"},
        {"", "", "Expense", "", ""},
    };
    for (const auto& c : cases) {
        const auto row = expenseRowView(test::expense({{"notes", c.notes}, {"category", c.category}}));
        EXPECT_EQ(row.mainText, c.mainText);
        EXPECT_EQ(row.categoryText, c.categoryText);
        EXPECT_EQ(row.tooltip, c.tooltip);
    }
}

TEST(ExpenseSectionTest, RowsShowProjectWorkItemInvoicedReceiptAndAmount) {
    // The null receipt removes the member through the merge patch, so this row is built from an
    // expense with no receipt at all.
    const auto linked = expenseRowView(
        test::expense({{"workItemId", "wi-12"}, {"workItemNumber", 12}, {"invoiced", true}, {"receipt", nullptr}}));
    EXPECT_EQ(linked.projectLine, "Website · #12");
    EXPECT_TRUE(linked.invoiced);
    EXPECT_FALSE(linked.hasReceipt);
    EXPECT_EQ(linked.amount, formatMoney(4550, "EUR"));
    EXPECT_EQ(linked.color, "#3b82f6");

    const auto plain = expenseRowView(test::expense());
    EXPECT_EQ(plain.projectLine, "Website");
    EXPECT_TRUE(plain.hasReceipt);
    EXPECT_FALSE(plain.invoiced);

    // A code the formatter refuses still shows two decimals and the code.
    EXPECT_EQ(expenseRowView(test::expense({{"currency", "XXXX"}}), "en-US").amount, "45.50 XXXX");
}

TEST(ExpenseSectionTest, NoExpensesNoSectionAndTheTotalIsInTheAnswersCurrency) {
    EXPECT_TRUE(expenseSectionView(DayExpenses{}).rows.empty());
    EXPECT_EQ(expenseSectionView(DayExpenses{}).total, "");
    // The rows stay in EUR while the totals say USD, so "$91.00" from 9100 can come only from the
    // currency of the totals.
    const auto day =
        dayExpensesFromJson(dayAnswer({test::expenseJson(), test::expenseJson({{"id", "exp-2"}})}, 9100, "USD"));
    const auto section = expenseSectionView(*day, "en-US");
    ASSERT_EQ(section.rows.size(), 2u);
    EXPECT_EQ(section.total, "$91.00");
}

TEST(ExpenseRecordTest, MalformedMembersReadAsEmptyAndExpensesWithoutIdArePassedOver) {
    // The expense with the numeric id 5 and the bare string are skipped, leaving "ok". Its wrongly
    // typed members read as defaults: the amount "12" becomes 0, and `canEdit` 1 becomes false.
    // Null totals do not reject the day, but an array in place of the outer object does.
    const auto day = dayExpensesFromJson(
        {{"expenses", {{{"id", 5}}, {{"id", "ok"}, {"amountMinor", "12"}, {"receipt", "x"}, {"canEdit", 1}}, "junk"}},
         {"totals", nullptr}});
    ASSERT_TRUE(day);
    ASSERT_EQ(day->expenses.size(), 1u);
    const auto& e = day->expenses.front();
    EXPECT_EQ(e.amountMinor, 0);
    EXPECT_FALSE(e.hasReceipt());
    EXPECT_FALSE(e.canEdit);
    EXPECT_FALSE(dayExpensesFromJson(nlohmann::json::array()));
    EXPECT_FALSE(categoriesFromJson({{"categories", "Travel"}}));
    // A list of categories loses just its non-string entries, here the 3, whereas a plain string
    // in place of the list gives no result.
    EXPECT_EQ(*categoriesFromJson({{"categories", {"Travel", 3, "Meals"}}}),
              (std::vector<std::string>{"Travel", "Meals"}));
}

TEST(ExpenseWriteMessageTest, OfflineOnlyWhenNoAnswerCame) {
    EXPECT_EQ(expenseWriteMessage(NetworkError{"refused"}), kExpensesOfflineMessage);
    EXPECT_EQ(expenseWriteMessage(ApiError{422, nullptr, "HTTP 422"}), "Couldn't save the expense (422)");
    // A refusal whose body broke off still came from the service.
    EXPECT_EQ(expenseWriteMessage(BodyReadError{"reset", 409}), "Couldn't save the expense (409)");
}

} // namespace
} // namespace wrenfold
