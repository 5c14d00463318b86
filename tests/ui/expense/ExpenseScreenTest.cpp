/*
 * Drives the day screen and its expense editor through the real QML, from key presses and clicks
 * down to the HTTP request that results. The fixture wires the view model to fake stores, HTTP,
 * file chooser, clock and shell, so the order of events is in the test's hands. A test usually
 * opens the day with a scripted list, opens the editor, answers the category request, acts on the
 * screen and then finds the pending request to check and answer it. The screen has to settle after
 * changes made outside the harness before its state is read.
 */
#include "core/Money.h"
#include "tests/support/FakePlatformSignals.h"
#include "tests/support/FakeShellBridge.h"
#include "tests/ui/ScreenHarness.h"
#include "tests/ui/day/FakeDayStore.h"
#include "tests/ui/entry/FakeEntryStore.h"
#include "tests/ui/expense/ExpenseFixture.h"
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/day/DayViewModel.h"
#include "ui/expense/ExpenseServices.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wrenfold::uitest {
namespace {

using nlohmann::json;
using test::FakeDayStore;
using test::FakeShellBridge;
using ui::DayViewModel;
using ui::ExpenseEditorModel;

constexpr auto kScreen = "qrc:/wrenfold/ui/day/DayView.qml";
constexpr std::int64_t kNow = 1'772'618'400'000; // 2026-03-04 11:00 in Copenhagen
// The day on which `kNow` falls. The fixture expense is dated two days earlier, so tests in which
// the date matters patch `spentDate` to this value.
constexpr const char* kToday = "2026-03-04";

// The system's file chooser as the test answers it.
class FakeChooser final : public FileChooser {
public:
    // Keeps the callback instead of calling it, so the chooser stays open until the test calls
    // `answer`. That leaves room for other events in between.
    void chooseReceipt(std::function<void(std::optional<std::string>)> done) override {
        ++opened;
        pending = std::move(done);
    }
    // `pending` is emptied before the callback runs, so one opening gets one answer and a callback
    // that opens the chooser again does not lose its new entry. Calling this with nothing pending
    // throws `std::bad_function_call`.
    void answer(std::optional<std::string> path) { std::exchange(pending, nullptr)(std::move(path)); }
    int opened = 0;
    std::function<void(std::optional<std::string>)> pending;
};

// Returns a marker text instead of an empty string when the item is missing or has no accessible
// interface, so a failed comparison shows which of the two problems it is.
QString accessibleName(QQuickItem* item) {
    auto* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

// The total is given by the caller and has to match the expenses by hand, as in 4550 + 2200 =
// 6750.
json dayAnswer(json expenses, std::int64_t total) {
    return {{"expenses", std::move(expenses)}, {"totals", {{"amountMinor", total}, {"currency", "EUR"}}}};
}

// Each test runs in the light and the dark palette and saves its screenshots in both.
class ExpenseScreenTest : public ::testing::TestWithParam<bool> {
protected:
    ExpenseScreenTest() {
        // The remembered categories live outside the fixture. Without clearing them, one test's
        // categories would still be there in the next and its outcome would depend on the order of
        // the tests.
        rememberedExpenseCategories().clear();
        // Has to be set before `open` builds the view model from this store.
        store.expenseServices = &services;
        // The expense fixture's projects: "p-web" (its expenses') and the non-billable "p-ops".
        store.changeBootstrap([](json& b) {
            const json fixture = test::expenseBootstrap();
            b["workspace"]["currency"] = "EUR";
            for (const auto& task : fixture["tasks"]) b["tasks"].push_back(task);
            for (const auto& project : fixture["projects"]) {
                // The archived "p-old" is left out, so the store gains two projects beside those
                // it already has, such as "p1".
                if (!project.value("archived", false)) b["projects"].push_back(project);
            }
        });
        png = pngBytes();
        // A constructor cannot use the ASSERT macros, because they return from the function, so an
        // invalid directory is recorded without stopping here.
        EXPECT_TRUE(files.isValid());
    }

    // Building the view model already sends the request for the day's expenses. It is answered
    // before the QML loads, so the first frame has the list. The screen receives a plain pointer,
    // and `view` keeps the ownership.
    void open(json expenses = json::array(), std::int64_t total = 0) {
        view = std::make_unique<DayViewModel>(store, shell);
        answerDayList(std::move(expenses), total);
        ASSERT_TRUE(
            screen.load(QString::fromLatin1(kScreen), {{QStringLiteral("view"), QVariant::fromValue(view.get())}}));
    }
    void answerDayList(json expenses, std::int64_t total) {
        // Finds the request by the start of its URL, whatever the day. An answered request no
        // longer counts as pending, so after a reload or a day change this picks up the new one.
        auto* list = net.http.findPending("GET", "/api/v1/expenses?from=");
        ASSERT_NE(list, nullptr);
        list->replyJson(200, dayAnswer(std::move(expenses), total));
    }
    void answerCategories() {
        // Does nothing when no category request is pending, so tests can call it after each
        // opening of the editor, whether or not that opening asked for categories. The screen
        // settles either way.
        if (auto* categories = net.http.findPending("GET", "/categories")) {
            categories->replyJson(200, {{"categories", {"Travel", "Taxi", "Meals"}}});
        }
        screen.settle();
    }
    // Null while no editor is open. Tests that expect an open editor check this before going
    // through the pointer.
    [[nodiscard]] ExpenseEditorModel* editor() const { return view->expenseSection()->editorModel(); }
    QString stateOf(const char* objectName) { return screen.text(QString::fromLatin1(objectName)); }
    bool shown(const char* objectName) { return screen.visible(QString::fromLatin1(objectName)); }
    // The project line of the editor's picker (the entry form under the editor has one too).
    QString editorProjectLine() {
        // The search starts at the editor's item, because a search of the whole screen by the name
        // "pickerProject" could return the entry form's line. A missing or hidden line gives a
        // marker text that no project name matches.
        auto* editorItem = screen.find(QStringLiteral("expenseEditor"));
        auto* line = editorItem ? editorItem->findChild<QQuickItem*>(QStringLiteral("pickerProject")) : nullptr;
        if (!line || !line->isVisible()) return QStringLiteral("<no project line>");
        return line->property("text").toString();
    }
    std::string writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed when `file` goes out of scope on return, so its bytes are flushed
        // before a test hands the path to the chooser.
        return file.fileName().toStdString();
    }
    static QByteArray pngBytes() {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor("#f59e0b"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The history of hold requests to the shell, in order: true holds the popover open and false
    // releases it. Comparing the whole list also catches a release sent twice.
    [[nodiscard]] std::vector<bool> holds() const {
        std::vector<bool> out;
        for (const auto& args : bridge.argsOf("hold_open")) out.push_back(args["on"].get<bool>());
        return out;
    }

    // The order matters in both directions. `services` is built from the members above it, and
    // destruction runs backwards, so `screen` with its QML goes before the `view` it is bound to,
    // and `view` goes before the store and shell it was given.
    test::ExpenseHttp net;
    test::FakePlatformSignals platform;
    FakeChooser chooser;
    test::FakeWorkItemSource workItems;
    ExpenseServices services{net.requests, net.scheduler, &platform, &chooser, &workItems};
    FakeDayStore store{kNow};
    FakeShellBridge bridge;
    ShellApi shell{bridge};
    std::unique_ptr<DayViewModel> view;
    // The test parameter picks the palette: false is light, true is dark.
    ScreenHarness screen{GetParam()};
    QTemporaryDir files;
    QByteArray png;
};

TEST_P(ExpenseScreenTest, TheDaysExpensesFollowTheEntries) {
    store.put(test::sampleEntry("e1", kToday, 5400));
    // The second expense keeps the fixture's date of March 2 and still gets a row: the section
    // shows what the answer holds and does not filter by date again.
    open({test::expenseJson({{"spentDate", kToday}}), test::expenseJson({{"id", "exp-2"},
                                                                         {"notes", ""},
                                                                         {"category", "Taxi"},
                                                                         {"receipt", nullptr},
                                                                         {"workItemId", "wi-4"},
                                                                         {"workItemNumber", 4},
                                                                         {"amountMinor", 2200},
                                                                         {"invoiced", true},
                                                                         {"canEdit", false}})},
         6750);
    ASSERT_TRUE(shown("expenseSection"));
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("expenseSection"))), "Expenses");
    EXPECT_TRUE(shown("expenseRule")) << "entries come first";
    EXPECT_EQ(stateOf("expenseTotal"), QString::fromStdString(formatMoney(6750, "EUR")));
    EXPECT_TRUE(shown("expenseRow-exp-1"));
    EXPECT_TRUE(shown("expenseRow-exp-2"));
    EXPECT_FALSE(shown("nothingTracked"));
    screen.screenshot(QStringLiteral("day-with-expenses"));
    // A day without expenses and entries: no section, and the day counts as empty.
    view->nextDay();
    // The day change sends a request of its own, and it has to be answered before the empty day
    // can be told from one still loading.
    answerDayList(json::array(), 0);
    screen.settle();
    EXPECT_FALSE(shown("expenseSection"));
    EXPECT_TRUE(shown("nothingTracked"));
}

// Long notes and a long category share the line: the category does not push the notes out.
TEST_P(ExpenseScreenTest, LongNotesAndALongCategoryShareTheLine) {
    open({test::expenseJson({{"spentDate", kToday},
                             {"notes", "Train to Leeds and back for the client workshop"},
                             {"category", "Travel, accommodation and subsistence"}})},
         4550);
    auto* notes = screen.find(QStringLiteral("expenseMain"));
    auto* category = screen.find(QStringLiteral("expenseCategoryText"));
    ASSERT_TRUE(notes && category);
    // The comparison amounts to the notes being at least as wide as the category: with 120 and 100
    // the half is 110, which 120 reaches. Comparing the two widths keeps the check free of a fixed
    // line width.
    EXPECT_GE(notes->width(), (notes->width() + category->width()) / 2) << "the notes keep at least half the line";
    // `implicitWidth` is the width the full text would need, so a smaller actual width means the
    // text is cut.
    EXPECT_LT(category->width(), category->implicitWidth()) << "the category is cut too";
    screen.screenshot(QStringLiteral("day-with-long-expense"));
}

TEST_P(ExpenseScreenTest, ExpensesAloneShowNoRuleAndNoNothingTracked) {
    open({test::expenseJson({{"spentDate", kToday}})}, 4550);
    EXPECT_TRUE(shown("expenseSection"));
    EXPECT_FALSE(shown("expenseRule"));
    EXPECT_FALSE(shown("nothingTracked"));
    // The list request from opening is already answered, so a pending one after this event can
    // only be the reload.
    bridge.emitEvent("popover-shown");
    EXPECT_NE(net.http.findPending("GET", "/api/v1/expenses?from=2026-03-04"), nullptr) << "reloaded on showing";
}

TEST_P(ExpenseScreenTest, NewExpenseWithAPastedScreenshotIsAddedAndTheListReloads) {
    open();
    store.put(test::sampleEntry("e1", kToday, 0)); // its billable project comes first
    view->addExpense();
    answerCategories();
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(screen.find(QStringLiteral("billableBox"))->property("checked").toBool());
    EXPECT_EQ(stateOf("expenseTitle"), "New expense");
    EXPECT_EQ(accessibleName(screen.find(QStringLiteral("expenseEditor"))), "New expense");
    EXPECT_EQ(stateOf("expenseSubmit"), "Add expense");
    EXPECT_FALSE(shown("expenseDelete"));
    EXPECT_TRUE(screen.find(QStringLiteral("expenseAmount"))->hasActiveFocus()) << "focused on opening";
    EXPECT_TRUE(shown("attachReceipt"));
    EXPECT_TRUE(shown("chip-Taxi"));
    EXPECT_FALSE(shown("readOnlyReason"));
    EXPECT_EQ(screen.find(QStringLiteral("expenseAmount"))->property("placeholderText").toString(),
              QString::fromStdString(amountPlaceholder()))
        << "the hint reads like the amounts the field is tidied into";
    screen.screenshot(QStringLiteral("expense-new"));

    // A comma works as the decimal sign and a single decimal counts as tenths: "12,5" is 12.50, or
    // 1250 in minor units. The tidying happens when focus leaves, which the click on the category
    // field causes.
    screen.type(QStringLiteral("expenseAmount"), QStringLiteral("12,5"));
    screen.click(QStringLiteral("expenseCategory"));
    EXPECT_EQ(screen.find(QStringLiteral("expenseAmount"))->property("text").toString(),
              QString::fromStdString(formatAmountInput(1250)))
        << "tidied on leaving the field";
    screen.click(QStringLiteral("chip-Taxi"));
    EXPECT_EQ(screen.find(QStringLiteral("expenseCategory"))->property("text").toString(), "Taxi");

    // Text pastes as usual into a field; a screenshot becomes the receipt.
    auto* text = new QMimeData;
    text->setText(QStringLiteral("Airport"));
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(text);
    screen.click(QStringLiteral("expenseNotes"));
    screen.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(screen.find(QStringLiteral("expenseNotes"))->property("text").toString(), "Airport");
    auto* image = new QMimeData;
    image->setImageData(QImage::fromData(png));
    QGuiApplication::clipboard()->setMimeData(image);
    // The focus is still in the notes field. The image has to be taken as the receipt there too,
    // without altering the "Airport" already typed.
    screen.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(screen.find(QStringLiteral("expenseNotes"))->property("text").toString(), "Airport");
    EXPECT_EQ(stateOf("receiptName"), "image.png");
    EXPECT_TRUE(shown("receiptThumbnail"));
    EXPECT_TRUE(shown("uploadsWhenSaved"));
    screen.screenshot(QStringLiteral("expense-new-with-receipt"));

    // Saves from the notes field without a click on the button. The amount goes out in minor units
    // as form text, "1250", not as the text shown in the field.
    screen.key(Qt::Key_Return, Qt::ControlModifier);
    auto* post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(test::ExpenseHttp::part(*post, "amountMinor")->value, "1250");
    EXPECT_EQ(test::ExpenseHttp::part(*post, "notes")->value, "Airport");
    EXPECT_EQ(test::ExpenseHttp::part(*post, "receipt")->contentType, "image/png");
    EXPECT_TRUE(shown("savingSpinner"));
    post->replyJson(201, {{"expense", test::expenseJson()}});
    screen.settle();
    EXPECT_EQ(view->expenseSection()->editor(), nullptr) << "closed on success";
    // The list request from opening was answered in `open`, so this pending one was sent by the
    // successful save.
    EXPECT_NE(net.http.findPending("GET", "/api/v1/expenses?from="), nullptr) << "the day list reloads";
}

// Leaving the editor while it saves would throw the answer away: a success would show only at
// the next opening of the popover, and a failure never.
TEST_P(ExpenseScreenTest, EscapeOrBackDuringASaveWaitsForTheAnswer) {
    open();
    view->addExpense();
    answerCategories();
    screen.type(QStringLiteral("expenseAmount"), QStringLiteral("8"));
    screen.key(Qt::Key_Return, Qt::ControlModifier);
    auto* post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr);
    // Three ways out are tried while the request is open: the key, the back button and the direct
    // call on the view model. None may close the editor or cancel the request.
    screen.key(Qt::Key_Escape);
    screen.click(QStringLiteral("expenseBack"));
    view->closeExpenseEditor(); // Escape that reached the app root
    screen.settle();
    ASSERT_NE(editor(), nullptr) << "still saving";
    EXPECT_FALSE(post->cancelled());
    // A refusal that carries a `detail` shows that text in place of a general message. The editor
    // stays open with its values, so the same save can be repeated.
    post->replyJson(422, {{"detail", "The amount is too large."}});
    screen.settle();
    ASSERT_NE(editor(), nullptr) << "the failure is shown where the values are";
    EXPECT_EQ(stateOf("expenseError"), "The amount is too large.");

    screen.key(Qt::Key_Return, Qt::ControlModifier);
    // The refused request is no longer pending, so this finds the second attempt. Escape is
    // pressed during it as well, to show that the wait also ends properly on success.
    post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr);
    screen.key(Qt::Key_Escape);
    post->replyJson(201, {{"expense", test::expenseJson()}});
    screen.settle();
    EXPECT_EQ(view->expenseSection()->editor(), nullptr) << "closed as saved";
    EXPECT_NE(net.http.findPending("GET", "/api/v1/expenses?from="), nullptr) << "the day list reloads";

    // Without a save under way, Escape closes at once.
    view->addExpense();
    answerCategories();
    ASSERT_NE(editor(), nullptr);
    screen.key(Qt::Key_Escape);
    screen.settle();
    EXPECT_EQ(view->expenseSection()->editor(), nullptr);
}

// The project search sits in a pop-up of its own; the editor's keys reach it too.
TEST_P(ExpenseScreenTest, TheEditorsKeysWorkInTheProjectSearch) {
    open();
    view->addExpense();
    answerCategories();
    screen.type(QStringLiteral("expenseAmount"), QStringLiteral("8"));
    // Toggles the picker through its model and returns the object name of the item that holds the
    // focus, or an empty string if there is none. The screen has to settle first, because the
    // focus moves only once the pop-up is there.
    const auto openSearch = [&] {
        editor()->pickerModel().toggle();
        screen.settle();
        auto* focused = screen.window().activeFocusItem();
        return focused ? focused->objectName() : QString();
    };
    ASSERT_EQ(openSearch(), "pickerSearch");
    auto* image = new QMimeData;
    image->setImageData(QImage::fromData(png));
    QGuiApplication::clipboard()->setMimeData(image);
    screen.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stateOf("receiptName"), "image.png") << "a pasted file is the receipt";
    // Plain Enter belongs to the search: it picks and closes the pop-up, and no request may
    // follow. Enter with Ctrl, tried below, belongs to the editor and saves.
    screen.key(Qt::Key_Return);
    EXPECT_FALSE(editor()->pickerModel().open()) << "Enter alone picks, as in the list";
    EXPECT_EQ(net.http.findPending("POST", "/api/v1/expenses"), nullptr);

    ASSERT_EQ(openSearch(), "pickerSearch");
    screen.key(Qt::Key_Return, Qt::ControlModifier);
    auto* post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr) << "Ctrl+Enter saves";
    // "8" without decimals means 8.00, so 800 minor units are sent.
    EXPECT_EQ(test::ExpenseHttp::part(*post, "amountMinor")->value, "800");
    EXPECT_NE(test::ExpenseHttp::part(*post, "receipt"), nullptr);
}

TEST_P(ExpenseScreenTest, TheDateFieldShowsTheDateThatIsSaved) {
    open();
    view->addExpense();
    answerCategories();
    const auto shownDate = [&] { return screen.find(QStringLiteral("expenseDate"))->property("text").toString(); };
    ASSERT_EQ(shownDate(), kToday);
    screen.click(QStringLiteral("expenseDate"));
    // Selecting everything and deleting it leaves the field empty while it has the focus. The
    // model keeps the last valid date, and leaving the field writes that date back into it.
    screen.key(Qt::Key_A, Qt::ControlModifier);
    screen.key(Qt::Key_Backspace);
    ASSERT_NE(shownDate(), kToday) << "emptied while typing";
    screen.click(QStringLiteral("expenseCategory"));
    EXPECT_EQ(shownDate(), kToday) << "left empty: the kept date again";

    screen.type(QStringLiteral("expenseAmount"), QStringLiteral("4"));
    // "2026-0" is no complete date. Ctrl+Enter saves while the field still has the focus, so the
    // kept date has to be sent and shown without the field being left first.
    screen.replaceText(QStringLiteral("expenseDate"), QStringLiteral("2026-0"));
    screen.key(Qt::Key_Return, Qt::ControlModifier);
    auto* post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(test::ExpenseHttp::part(*post, "spentDate")->value, kToday);
    EXPECT_EQ(shownDate(), kToday) << "saved with a half-typed date: the one sent";
}

TEST_P(ExpenseScreenTest, ExistingExpenseEditsOnlyWhatChanged) {
    open({test::expenseJson({{"spentDate", kToday}, {"createdByAgentName", "Receipt bot"}})}, 4550);
    screen.click(QStringLiteral("expenseRow-exp-1"));
    answerCategories();
    ASSERT_NE(editor(), nullptr);
    // Checked on the model, since the project comes from the expense itself and not from an entry
    // of the day.
    EXPECT_EQ(editor()->pickerModel().projectName(), "Website") << "the expense's project is chosen";
    EXPECT_EQ(stateOf("expenseTitle"), "Edit expense");
    EXPECT_EQ(stateOf("expenseByline"), "Ada Lovelace · by Receipt bot");
    EXPECT_EQ(stateOf("receiptName"), "ticket.pdf");
    EXPECT_TRUE(shown("receiptPdf"));
    EXPECT_TRUE(shown("openReceiptOnWeb"));
    EXPECT_EQ(stateOf("expenseSubmit"), "Save");
    EXPECT_EQ(stateOf("expenseDelete"), "Delete");
    screen.screenshot(QStringLiteral("expense-existing"));

    screen.click(QStringLiteral("openReceiptOnWeb"));
    ASSERT_EQ(bridge.openedUrls().size(), 1u);
    // The link carries the expense's own date as both ends of the range, which opens the web
    // report on that single day.
    EXPECT_EQ(bridge.openedUrls().front(), "https://wrenfold.test/app/reports/expenses?from=2026-03-04&to=2026-03-04");

    screen.click(QStringLiteral("expenseNotes"));
    // Ctrl+End puts the cursor behind the existing text, so the typed words are appended and do
    // not land where the click happened to put it.
    screen.key(Qt::Key_End, Qt::ControlModifier);
    screen.type(QStringLiteral("expenseNotes"), QStringLiteral(" and back"));
    screen.click(QStringLiteral("expenseSubmit"));
    auto* patch = net.http.findPending("PATCH", "/api/v1/expenses/exp-1");
    ASSERT_NE(patch, nullptr);
    // The whole body is compared, not just the notes, so an unchanged member sent along would fail
    // the test.
    EXPECT_EQ(patch->jsonBody(), (json{{"notes", "Train to Leeds and back"}}));
    // No answer arrives at all, which gives the offline message rather than one with a status. The
    // typed notes have to survive for another try.
    patch->fail();
    screen.settle();
    EXPECT_EQ(stateOf("expenseError"), "You're offline. Expenses need a connection, so try again when you're back.");
    EXPECT_EQ(screen.find(QStringLiteral("expenseNotes"))->property("text").toString(), "Train to Leeds and back");

    screen.click(QStringLiteral("expenseDelete"));
    // The first click only turns the label into a question. Escape then leaves the editor as a
    // whole; it does not merely take the question back.
    EXPECT_EQ(stateOf("expenseDelete"), "Delete for good?");
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(view->expenseSection()->editor(), nullptr) << "Escape closes the editor";
}

TEST_P(ExpenseScreenTest, ReadOnlyAndInvoicedExpensesOnlyShow) {
    open({test::expenseJson({{"spentDate", kToday}, {"canEdit", false}}),
          test::expenseJson(
              {{"id", "exp-2"}, {"spentDate", kToday}, {"canEdit", false}, {"invoiced", true}, {"receipt", nullptr}})},
         9100);
    // Opens the editor by id through the model. A read-only expense can be opened like any other,
    // and the limits show inside the editor.
    view->expenseSection()->open(QStringLiteral("exp-1"));
    answerCategories();
    EXPECT_EQ(stateOf("expenseTitle"), "Expense");
    EXPECT_EQ(editorProjectLine(), "Website") << "the expense's project";
    EXPECT_EQ(stateOf("expenseCancel"), "Close");
    EXPECT_FALSE(shown("expenseSubmit"));
    EXPECT_FALSE(shown("expenseDelete"));
    EXPECT_FALSE(shown("removeReceipt"));
    EXPECT_FALSE(shown("categoryChips"));
    EXPECT_EQ(stateOf("readOnlyReason"), "You can look at this expense, but not change it.");
    // The fields stay visible but disabled, so the values can still be read, while the buttons
    // that would change something are hidden.
    EXPECT_FALSE(screen.enabled(QStringLiteral("expenseAmount")));
    EXPECT_FALSE(screen.enabled(QStringLiteral("expenseNotes")));
    EXPECT_FALSE(screen.enabled(QStringLiteral("billableBox")));
    // A viewer still reaches the receipt.
    ASSERT_TRUE(screen.enabled(QStringLiteral("openReceiptOnWeb")));
    screen.click(QStringLiteral("openReceiptOnWeb"));
    EXPECT_EQ(bridge.openedUrls(),
              std::vector<std::string>{"https://wrenfold.test/app/reports/expenses?from=2026-03-04&to=2026-03-04"});
    screen.screenshot(QStringLiteral("expense-read-only"));
    screen.click(QStringLiteral("expenseCancel"));
    EXPECT_EQ(view->expenseSection()->editor(), nullptr);

    view->expenseSection()->open(QStringLiteral("exp-2"));
    answerCategories();
    // This expense is both not editable and invoiced. The invoice reason wins over the general
    // one, because it tells the user what can be done about it.
    EXPECT_EQ(stateOf("readOnlyReason"),
              "On an invoice, so it can't change. Void the invoice on the web to change it.");
    EXPECT_EQ(editorProjectLine(), "Website");
    EXPECT_FALSE(shown("attachReceipt")) << "no attaching while read-only";
    EXPECT_FALSE(shown("receiptLine"));
    screen.screenshot(QStringLiteral("expense-invoiced"));
}

TEST_P(ExpenseScreenTest, TheChooserHoldsThePopoverOpenAndReleasesItOnce) {
    open();
    view->addExpense();
    answerCategories();
    // Chosen: released once, with the file taken.
    screen.click(QStringLiteral("attachReceipt"));
    EXPECT_EQ(chooser.opened, 1);
    // The hold is sent when the chooser opens, before there is an answer.
    EXPECT_EQ(holds(), (std::vector<bool>{true}));
    chooser.answer(writeFile(QStringLiteral("taxi.png"), png));
    screen.settle();
    EXPECT_EQ(holds(), (std::vector<bool>{true, false}));
    EXPECT_EQ(stateOf("receiptName"), "taxi.png");
    EXPECT_TRUE(shown("receiptThumbnail"));

    // Cancelled: released once, nothing changes.
    screen.click(QStringLiteral("replaceReceipt"));
    // An empty optional is the cancelled chooser. It has to release the popover just as a chosen
    // file does, or the popover would stay held open.
    chooser.answer(std::nullopt);
    EXPECT_EQ(holds(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(stateOf("receiptName"), "taxi.png");

    // The popover gets the focus back while the chooser says nothing: released 400 ms later,
    // and the chooser's late answer releases nothing more.
    screen.click(QStringLiteral("replaceReceipt"));
    // The wait counts from the return of the focus, not from the opening: focus comes at 200 ms
    // and the release follows by 600 ms. The chooser itself is still pending then.
    net.scheduler.advance(200);
    platform.fireFocus();
    net.scheduler.advance(400);
    EXPECT_EQ(holds(), (std::vector<bool>{true, false, true, false, true, false}));
    chooser.answer(writeFile(QStringLiteral("notes.txt"), "plain text"));
    screen.settle();
    // The late answer is still processed, as the error below shows, but the hold was already
    // released, so the six entries stay six. The refused file leaves the earlier receipt in place.
    EXPECT_EQ(holds().size(), 6u);
    EXPECT_EQ(stateOf("expenseError"), "A receipt must be a photo or a PDF.");
    EXPECT_EQ(stateOf("receiptName"), "taxi.png");

    screen.click(QStringLiteral("removeReceipt"));
    EXPECT_TRUE(shown("attachReceipt"));
    EXPECT_FALSE(shown("receiptLine"));
}

TEST_P(ExpenseScreenTest, AnOversizeFileOnDiskIsRefusedWithoutARequest) {
    open();
    view->addExpense();
    answerCategories();
    QFile big(files.filePath(QStringLiteral("scan.jpg")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 30,000,000 bytes lie above 25 MB whether a megabyte is counted as 1,000,000 bytes or as
    // 1,048,576 (26,214,400 in all), so the test does not depend on the way of counting.
    ASSERT_TRUE(big.resize(30'000'000)) << "sparse: no 30 MB written";
    big.close();
    // Taken after the list and category requests, so an equal count afterwards means the refused
    // file caused no request.
    const auto requests = net.http.count();
    screen.click(QStringLiteral("attachReceipt"));
    chooser.answer(big.fileName().toStdString());
    screen.settle();
    EXPECT_EQ(stateOf("expenseError"), "Receipts can be up to 25 MB.");
    EXPECT_FALSE(editor()->rules().newReceipt());
    EXPECT_TRUE(shown("attachReceipt"));
    EXPECT_EQ(net.http.count(), requests);
}

TEST_P(ExpenseScreenTest, AChosenPathThatIsNoRegularFileIsRefusedAtOnce) {
    open();
    view->addExpense();
    answerCategories();
    // Reading `/dev/zero` never reaches an end, and opening a pipe for reading normally blocks
    // until someone writes to it. Both names carry a receipt's file ending, so the name alone
    // gives no reason to refuse them.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), files.filePath(QStringLiteral("zero.png"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.filePath(QStringLiteral("pipe.pdf"))).constData(), 0600), 0);
    for (const char* name : {"zero.png", "pipe.pdf"}) {
        screen.click(QStringLiteral("attachReceipt"));
        chooser.answer(files.filePath(QString::fromLatin1(name)).toStdString());
        screen.settle();
        // The message names the file, so the second pass cannot succeed on the error left by the
        // first. The attach button has to be back as well, since the next pass clicks it.
        EXPECT_EQ(stateOf("expenseError"), QStringLiteral("Couldn't read %1.").arg(QString::fromLatin1(name)));
        EXPECT_FALSE(editor()->rules().newReceipt()) << name;
        EXPECT_TRUE(shown("attachReceipt")) << name;
    }
}

TEST_P(ExpenseScreenTest, ANonBillableProjectMutesTheBillableLine) {
    open();
    store.put(test::sampleEntry("e1", kToday, 0));
    view->addExpense();
    answerCategories();
    // The project comes from the day's entry, which was put into the store after the screen was
    // loaded but before the editor was opened.
    EXPECT_EQ(editor()->rules().projectId(), "p1");
    // Chooses through the rules instead of the picker. The box must follow: it loses its check
    // mark and is disabled, while its label stays.
    editor()->rules().chooseProject("p-ops");
    screen.settle();
    EXPECT_EQ(stateOf("billableBox"), "Billable");
    EXPECT_FALSE(screen.enabled(QStringLiteral("billableBox")));
    EXPECT_FALSE(screen.find(QStringLiteral("billableBox"))->property("checked").toBool());
    screen.screenshot(QStringLiteral("expense-non-billable"));
}

TEST_P(ExpenseScreenTest, ATaskOfTheChosenProjectIsSearchedAndLinked) {
    auto running = test::sampleEntry("e1", kToday, 0);
    // A start time one minute before `kNow` makes this the running entry, from which a new expense
    // takes its project and work item.
    running.timerStartedAt = kNow - 60'000;
    running.workItemId = "wi-2";
    store.put(running);
    open();
    view->addExpense();
    answerCategories();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->rules().projectId(), "p1") << "the running entry's project";
    // The entry names "wi-2", but the title comes from the work item list, which is still
    // unanswered. Nothing is shown as linked until then.
    EXPECT_FALSE(shown("linkedWorkItem"));
    workItems.answerLast(
        test::workItemsAnswer({test::workItemJson("wi-1", 1, "Ops rota", "todo", {"u1"}, 1, "p-ops"),
                               test::workItemJson("wi-2", 2, "Launch page", "todo", {"u1"}, 2, "p1"),
                               test::workItemJson("wi-3", 3, "Launch mail", "todo", {"u1"}, 3, "p1")}));
    screen.settle();
    ASSERT_TRUE(shown("linkedWorkItem")) << "the running entry's work item, once the list shows it";
    EXPECT_EQ(editor()->linkedTitle(), "Launch page");
    screen.screenshot(QStringLiteral("expense-linked-task"));

    screen.click(QStringLiteral("unlinkTask"));
    ASSERT_TRUE(shown("workItemSearch"));
    screen.type(QStringLiteral("workItemSearch"), QStringLiteral("launch"));
    // "launch" matches "Launch page" and "Launch mail", both in "p1". "Ops rota" belongs to
    // "p-ops" and can be found only after the change of project below.
    EXPECT_EQ(editor()->suggestionsModel().count(), 2) << "only the chosen project's work items";
    editor()->rules().chooseProject("p-ops");
    // Typing adds to what is in the field, so the old search has to go first, or the text would
    // become "launchrota".
    editor()->setSearchText({});
    screen.type(QStringLiteral("workItemSearch"), QStringLiteral("rota"));
    EXPECT_EQ(editor()->suggestionsModel().count(), 1);
    // Down highlights the one suggestion and Enter picks it. The pick also empties the search
    // text, which is checked along with the link.
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(shown("linkedWorkItem"));
    EXPECT_EQ(editor()->linkedTitle(), "Ops rota");
    EXPECT_EQ(editor()->searchText(), "");
    EXPECT_TRUE(net.http.findPending("POST", "/api/v1/expenses") == nullptr) << "Enter picked, it did not save";
}

TEST_P(ExpenseScreenTest, ControlEnterInTheTaskSearchSavesInsteadOfPicking) {
    open();
    view->addExpense();
    answerCategories();
    workItems.answerLast(
        test::workItemsAnswer({test::workItemJson("wi-2", 2, "Launch page", "todo", {"u1"}, 2, "p1")}));
    // The project is set explicitly because there is no entry to take it from, and the suggestions
    // are limited to the chosen project.
    editor()->rules().chooseProject("p1");
    screen.type(QStringLiteral("expenseAmount"), QStringLiteral("8"));
    screen.type(QStringLiteral("workItemSearch"), QStringLiteral("launch"));
    // The suggestion is highlighted on purpose: plain Enter would now pick it, so the test shows
    // that Ctrl decides between picking and saving.
    screen.key(Qt::Key_Down);
    ASSERT_EQ(editor()->suggestionsModel().count(), 1);
    screen.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(shown("linkedWorkItem")) << "the highlighted task is not picked";
    auto* post = net.http.findPending("POST", "/api/v1/expenses");
    ASSERT_NE(post, nullptr) << "Ctrl+Enter saves from any field";
    // An expense without a linked work item leaves this part out of the form altogether; it does
    // not send it empty.
    EXPECT_EQ(test::ExpenseHttp::part(*post, "workItemId"), nullptr);
}

// Runs the whole suite once per palette. The names replace the default index, so a failure reads
// as "/dark" or "/light" and not as "/1" or "/0".
INSTANTIATE_TEST_SUITE_P(Palettes, ExpenseScreenTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "dark" : "light"; });

} // namespace
} // namespace wrenfold::uitest
