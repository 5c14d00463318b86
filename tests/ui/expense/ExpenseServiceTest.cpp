/*
 * Drives the expense editor and its requests through Qt's HTTP client into a locally running
 * service, then reads back what was stored. SetUp signs in, fetches the bootstrap data and stacks
 * an ApiClient and ExpenseRequests on a counting HTTP layer. Editors are made from that data, and
 * after a save or delete the tests pump Qt events until the editor reports saved or stops saving.
 * The day list and receipt download then show the stored result, and the counter shows how many
 * requests went out.
 */
#include "devserver/DemoSeed.h"
#include "runtime/QtHttp.h"
#include "runtime/QtScheduler.h"
#include "tests/devserver/DevServerFixture.h"
#include "tests/support/EventLoopWait.h"
#include "ui/entry/PickerChoices.h"
#include "ui/expense/DayExpenseList.h"
#include "ui/expense/ExpenseEditor.h"
#include "ui/expense/ExpenseRequests.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// The expense requests over Qt's HTTP against the local service: real multipart bodies that
// the service must read back byte for byte. Real time; every wait is for a condition.
namespace wrenfold {
namespace {

using devserver::test::bodyOf;
using devserver::test::DevServerFixture;

// Counts what goes out, so a refusal can be shown to send nothing.
class CountingHttp final : public Http {
public:
    explicit CountingHttp(Http& inner) : inner_(inner) {}
    std::unique_ptr<HttpCall> send(HttpRequest request, HttpHandlers handlers) override {
        ++sent;
        return inner_.send(std::move(request), std::move(handlers));
    }
    int sent = 0;

private:
    Http& inner_;
};

// A small but real PNG (a 2x2 image), with a NUL byte and CR LF inside as binary data has.
std::string pngBytes(char tint) {
    static const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                                         0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02,
                                         0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00,
                                         0x0d, 0x0a, 0x2d, 0x2d, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60};
    // The length is passed explicitly, as the NUL inside would end a plain C string early.
    std::string bytes(reinterpret_cast<const char*>(kPng), sizeof kPng);
    // The last byte tells one picture from another, so a replaced receipt cannot be mistaken for
    // the first.
    bytes.push_back(tint);
    return bytes;
}

class ExpenseServiceTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        token_ = signIn(devserver::kDemoEmail);
        bootstrap_ = bodyOf(get("/api/v1/bootstrap", token_));
        connect("http://127.0.0.1:" + std::to_string(port_));
    }
    void connect(const std::string& base) {
        // requests_ was built on *api_, so it goes before api_ is replaced and does not outlive
        // the client it was given.
        requests_.reset();
        api_ = std::make_unique<ApiClient>(counting_, scheduler_,
                                           ApiConfig{base, [this] { return std::optional(token_); }, {}});
        requests_ = std::make_unique<ExpenseRequests>(*api_);
    }
    // No expense means a new one, starting from proj-website on kDay. The saved event increments
    // the caller's counter by reference, so the counter must outlive the editor.
    std::unique_ptr<ExpenseEditor> editor(std::optional<Expense> expense, int& saved) {
        auto choices = pickerChoices(bootstrap_, EntryState{}, true);
        auto made = std::make_unique<ExpenseEditor>(
            *requests_, std::move(expense), ExpenseDefaults{"proj-website", std::nullopt, kDay},
            ExpenseWorkspace{bootstrap_, std::move(choices.options), std::move(choices.scores)},
            ExpenseEditor::Events{{}, [&saved] { ++saved; }, {}});
        return made;
    }
    // Saves and waits for the outcome: true when saved, false with the error shown.
    bool saveAndWait(ExpenseEditor& e, const int& saved) {
        const int before = saved;
        e.save();
        // Either outcome ends the wait: success raises the counter, while a failure or a local
        // refusal only leaves saving() false. Waiting for the counter alone would not end on a
        // failure.
        EXPECT_TRUE(test::processEventsUntil([&] { return saved > before || !e.saving(); }));
        return saved > before;
    }
    std::optional<DayExpenses> dayList() {
        std::optional<DayExpenses> answer;
        bool done = false;
        // The handle stays in a local until the answer is in. It is declared after answer and
        // done, so it is destroyed before the variables its handler writes to.
        auto request = requests_->dayList(kDay, [&](std::optional<DayExpenses> got) {
            answer = std::move(got);
            done = true;
        });
        EXPECT_TRUE(test::processEventsUntil([&] { return done; }));
        return answer;
    }
    // Returns the first expense of kDay with exactly these notes, so a test needs distinct texts.
    // No match and a list that could not be had both give nullopt.
    std::optional<Expense> findExpense(const std::string& notes) {
        auto list = dayList();
        if (!list) return std::nullopt;
        for (const auto& e : list->expenses) {
            if (e.notes == notes) return e;
        }
        return std::nullopt;
    }
    std::string receiptBytes(const std::string& id) {
        auto result = get("/api/v1/expenses/" + id + "/receipt", token_);
        // Any answer but a 200 becomes a marker text, which cannot equal a picture and prints
        // readably when a comparison fails.
        return result && result->status == 200 ? result->body : std::string("<none>");
    }
    static std::function<std::optional<std::string>()> reader(const std::string& bytes) {
        return [bytes] { return std::optional(bytes); };
    }

    static constexpr const char* kDay = "2026-02-10";
    std::string token_;
    nlohmann::json bootstrap_;
    // Declaration order matters from here: counting_ wraps http_, api_ uses counting_ and
    // scheduler_, and requests_ uses api_. Destruction runs in reverse, so users go before what
    // they refer to.
    QtHttp http_;
    CountingHttp counting_{http_};
    QtScheduler scheduler_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<ExpenseRequests> requests_;
};

TEST_F(ExpenseServiceTest, CreateEditReplaceRemoveAndDeleteWithRealMultipartBodies) {
    int saved = 0;
    auto created = editor(std::nullopt, saved);
    // A comma works as the decimal mark and one decimal is enough: 12,5 is stored as 1250 minor
    // units.
    created->setAmountText("12,5");
    created->setCategory("Meals");
    created->setNotes("Client lunch");
    const std::string first = pngBytes('A');
    ASSERT_TRUE(
        created->offerReceipt("lunch.png", "image/png", static_cast<std::int64_t>(first.size()), reader(first)));
    ASSERT_TRUE(saveAndWait(*created, saved)) << created->error();

    auto expense = findExpense("Client lunch");
    ASSERT_TRUE(expense);
    EXPECT_EQ(expense->amountMinor, 1250);
    EXPECT_EQ(expense->category, "Meals");
    EXPECT_EQ(expense->projectId, "proj-website");
    EXPECT_EQ(expense->receiptName, "lunch.png");
    EXPECT_EQ(receiptBytes(expense->id), first) << "the file arrives byte for byte";

    // Only the notes change, and the receipt is replaced.
    auto edited = editor(*expense, saved);
    edited->setNotes("Client lunch, Leeds");
    const std::string second = pngBytes('B');
    ASSERT_TRUE(edited->offerReceipt("Quittung \"März\".png", "image/png", static_cast<std::int64_t>(second.size()),
                                     reader(second)));
    ASSERT_TRUE(saveAndWait(*edited, saved)) << edited->error();
    expense = findExpense("Client lunch, Leeds");
    ASSERT_TRUE(expense);
    EXPECT_EQ(expense->amountMinor, 1250);
    EXPECT_EQ(receiptBytes(expense->id), second);
    EXPECT_EQ(expense->receiptName, "Quittung %22März%22.png") << "a quote cannot end the header's name";

    auto removing = editor(*expense, saved);
    removing->removeReceipt();
    const int before = counting_.sent;
    ASSERT_TRUE(saveAndWait(*removing, saved)) << removing->error();
    EXPECT_EQ(counting_.sent - before, 1) << "only the receipt's DELETE";
    expense = findExpense("Client lunch, Leeds");
    ASSERT_TRUE(expense);
    EXPECT_FALSE(expense->hasReceipt());

    auto deleting = editor(*expense, saved);
    // Three saves have gone through by now, so the counter stands at 3 and the delete must take it
    // to exactly 4.
    const int savedBefore = saved;
    deleting->pressDelete();
    deleting->pressDelete();
    // A success reports saved (the editor closes); a failure clears saving.
    ASSERT_TRUE(test::processEventsUntil([&] { return saved > savedBefore || !deleting->saving(); }));
    EXPECT_EQ(deleting->error(), "");
    EXPECT_EQ(saved, savedBefore + 1);
    EXPECT_FALSE(findExpense("Client lunch, Leeds"));
}

TEST_F(ExpenseServiceTest, OversizeAndTextFilesAreRefusedBeforeAnyRequest) {
    int saved = 0;
    auto e = editor(std::nullopt, saved);
    int reads = 0;
    const auto counted = [&reads]() -> std::optional<std::string> {
        ++reads;
        return std::string(30'000'000, 'x'); // NOLINT(bugprone-string-constructor): over the receipt limit on purpose
    };
    const int before = counting_.sent;
    // The size handed over is enough to refuse the file before the reader is called. The text file
    // below is only 12 bytes, so there the type alone is the reason.
    EXPECT_FALSE(e->offerReceipt("scan.jpg", "image/jpeg", 30'000'000, counted));
    EXPECT_EQ(e->error(), "Receipts can be up to 25 MB.");
    EXPECT_FALSE(e->offerReceipt("notes.txt", "text/plain", 12, counted));
    EXPECT_EQ(e->error(), "A receipt must be a photo or a PDF.");
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(counting_.sent, before);
}

TEST_F(ExpenseServiceTest, TheServicesRefusalIsShown) {
    int saved = 0;
    auto e = editor(std::nullopt, saved);
    e->setAmountText("5");
    e->setDate("2026-02-10");
    // The id is set but unknown to the service, so the editor's own check lets it pass and the
    // refusal has to come from the answer.
    e->chooseProject("proj-does-not-exist");
    const int before = counting_.sent;
    ASSERT_FALSE(saveAndWait(*e, saved));
    EXPECT_EQ(counting_.sent - before, 1) << "the service was asked; the same words as the local check";
    EXPECT_EQ(e->error(), "Choose the project the money was spent on.");
}

TEST_F(ExpenseServiceTest, OfflineEveryWriteFailsAndTheEditorKeepsItsValues) {
    int saved = 0;
    connect("http://127.0.0.1:" + std::to_string(port_));
    // SetUp has already fetched bootstrap_, so editors can still be built once the service is
    // gone.
    stopServer();
    auto e = editor(std::nullopt, saved);
    e->setAmountText("7,20");
    e->setNotes("Parking");
    const std::string bytes = pngBytes('C');
    ASSERT_TRUE(e->offerReceipt("p.png", "image/png", static_cast<std::int64_t>(bytes.size()), reader(bytes)));
    ASSERT_FALSE(saveAndWait(*e, saved));
    EXPECT_EQ(e->error(), kExpensesOfflineMessage);
    EXPECT_EQ(e->amountText(), "7,20");
    EXPECT_EQ(e->notes(), "Parking");
    ASSERT_TRUE(e->newReceipt());
    EXPECT_EQ(e->newReceipt()->bytes, bytes);

    // Built by hand, since nothing can be fetched now. The receipt name gives removeReceipt
    // something to remove.
    Expense some;
    some.id = "exp-1";
    some.projectId = "proj-website";
    some.spentDate = kDay;
    some.amountMinor = 100;
    some.canEdit = true;
    some.receiptName = "r.png";
    auto patching = editor(some, saved);
    patching->setNotes("x");
    ASSERT_FALSE(saveAndWait(*patching, saved));
    EXPECT_EQ(patching->error(), kExpensesOfflineMessage);
    auto removing = editor(some, saved);
    removing->removeReceipt();
    ASSERT_FALSE(saveAndWait(*removing, saved));
    EXPECT_EQ(removing->error(), kExpensesOfflineMessage);
    auto deleting = editor(some, saved);
    deleting->pressDelete();
    deleting->pressDelete();
    // Success is not waited for here; the counter staying at 0 below covers all four attempts.
    ASSERT_TRUE(test::processEventsUntil([&] { return !deleting->saving(); }));
    EXPECT_EQ(deleting->error(), kExpensesOfflineMessage);
    EXPECT_EQ(saved, 0);
}

} // namespace
} // namespace wrenfold
