// The suggestion model under a search text, and the entry form's linking: suggestions while
// the notes have the keyboard, keys, picking, the project switch, unlinking and submitting.
#include "tests/ui/entry/FakeEntryStore.h"
#include "tests/ui/workitems/FakeWorkItemSource.h"
#include "ui/entry/EntryFormModel.h"
#include "ui/workitems/WorkItemSuggestionsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace wrenfold::ui {
namespace {

using nlohmann::json;
using test::workItemJson;
using test::workItemsAnswer;

// Numbers as the rows show them.
std::vector<std::string> shownNumbers(const QAbstractItemModel& model) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Reads through data() and the role, as a view would, so the result reflects what is
        // displayed and in which row order.
        out.push_back(model.data(model.index(row, 0), WorkItemSuggestionsModel::NumberRole).toString().toStdString());
    }
    return out;
}

const json kItems = workItemsAnswer({
    workItemJson("w12", 12, "Fix login redirect", "in_progress", {"u1"}, 2, "p2"),
    workItemJson("w7", 7, "Write release notes", "review", {"u1"}, 1, "p1"),
    workItemJson("w120", 120, "Update pricing page", "todo", {"u1", "u2"}, 3, "archived"),
    workItemJson("w31", 31, "Migrate analytics", "todo", {"u2"}, 0, "p3"),
    workItemJson("w45", 45, "Plan the next twelve weeks of the quarter with everyone", "todo", {"u1"}, 1),
});

class SuggestionsModelTest : public ::testing::Test {
protected:
    SuggestionsModelTest() {
        // Setting the source sends the first request, which is why the tests can call answerLast
        // straight away.
        model.setSource(&source);
        model.setUserId("u1");
        model.setOnPicked([this](const WorkItem& item) { picked.push_back(item.id); });
    }
    test::FakeWorkItemSource source;
    WorkItemSuggestionsModel model;
    // Watches the model throughout each test and aborts the run if its row signals and its
    // contents disagree, so changes to the rows are checked even where a test does not look at
    // them.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<std::string> picked;
};

TEST_F(SuggestionsModelTest, RowsShowTheNumberTitleAndTooltip) {
    ASSERT_TRUE(source.answerLast(kItems));
    EXPECT_EQ(shownNumbers(model), (std::vector<std::string>{"#12", "#7", "#45", "#120"}));
    const auto first = model.index(0, 0);
    EXPECT_EQ(model.data(first, WorkItemSuggestionsModel::TitleRole).toString(), "Fix login redirect");
    EXPECT_EQ(model.data(first, WorkItemSuggestionsModel::TooltipRole).toString(), "#12 Fix login redirect");
    EXPECT_EQ(model.data(first, WorkItemSuggestionsModel::IdRole).toString(), "w12");
}

TEST_F(SuggestionsModelTest, ANewTextRematchesAndGoesBackToNoActiveRow) {
    ASSERT_TRUE(source.answerLast(kItems));
    EXPECT_TRUE(model.pressKey(Qt::Key_Down));
    EXPECT_EQ(model.activeRow(), 0);
    // Created after the key press, so it counts only the signal for the step from row 0 back to
    // -1.
    QSignalSpy active(&model, &WorkItemSuggestionsModel::activeRowChanged);
    // A number search matches by prefix, so "#12" finds 12 and 120. The next query shows that
    // plain text is looked up in the title.
    model.setQuery("#12");
    EXPECT_EQ(model.activeRow(), -1);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(shownNumbers(model), (std::vector<std::string>{"#12", "#120"}));
    model.setQuery("pricing");
    EXPECT_EQ(shownNumbers(model), (std::vector<std::string>{"#120"}));
    // A false result means the model did not use the key and the caller should handle it. With one
    // matching row and none active, Enter must not pick that row by itself.
    EXPECT_FALSE(model.pressKey(Qt::Key_Return)) << "Enter without an active row is the field's";
    EXPECT_FALSE(model.pressKey(Qt::Key_Tab));
    EXPECT_TRUE(picked.empty());
}

TEST_F(SuggestionsModelTest, ThePointerMakesItsRowActiveAndTheKeysGoOnFromThere) {
    ASSERT_TRUE(source.answerLast(kItems));
    EXPECT_TRUE(model.pressKey(Qt::Key_Down));
    QSignalSpy active(&model, &WorkItemSuggestionsModel::activeRowChanged);
    model.hover(2);
    EXPECT_EQ(model.activeRow(), 2);
    EXPECT_EQ(active.count(), 1);
    model.hover(2);
    EXPECT_EQ(active.count(), 1) << "no change, no signal";
    // Four rows are shown, so the last valid index is 3.
    model.hover(9);
    EXPECT_EQ(model.activeRow(), 2) << "a row off the list changes nothing";
    // Moves from the hovered row 2 to row 3, not from row 0 where the first key press had left it.
    // Row 3 is #120, the item picked below.
    EXPECT_TRUE(model.pressKey(Qt::Key_Down));
    EXPECT_EQ(model.activeRow(), 3);
    EXPECT_TRUE(model.pressKey(Qt::Key_Return));
    EXPECT_EQ(picked, (std::vector<std::string>{"w120"}));
}

TEST_F(SuggestionsModelTest, EnterPicksTheActiveRowAndAClickPicksItsRow) {
    ASSERT_TRUE(source.answerLast(kItems));
    // From no active row the keys lead through 0, 1 and 2 and back to 1, which is #7.
    for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) EXPECT_TRUE(model.pressKey(key));
    EXPECT_EQ(model.activeRow(), 1);
    EXPECT_TRUE(model.pressKey(Qt::Key_Enter));
    EXPECT_EQ(picked, (std::vector<std::string>{"w7"}));
    EXPECT_EQ(model.activeRow(), -1);
    // A pick by row needs no active row, and the rows are still there after the previous pick, so
    // row 3 is still #120.
    model.pick(3);
    model.pick(9); // no such row
    EXPECT_EQ(picked, (std::vector<std::string>{"w7", "w120"}));
}

TEST_F(SuggestionsModelTest, AProjectNarrowsTheSearch) {
    ASSERT_TRUE(source.answerLast(kItems));
    model.setProject("p1");
    model.setQuery("e");
    // Of the items with an "e" in the title only w7 belongs to p1. Once the project is cleared,
    // #31 appears as well: with a search text, items of other users are offered too, here after
    // the user's own despite its lower position.
    EXPECT_EQ(shownNumbers(model), (std::vector<std::string>{"#7"}));
    model.setProject(std::nullopt);
    EXPECT_EQ(shownNumbers(model), (std::vector<std::string>{"#12", "#7", "#120", "#31"}));
}

TEST_F(SuggestionsModelTest, AnItemMovedToDoneLeavesTheRows300msAfterTheNotification) {
    ASSERT_TRUE(source.answerLast(kItems));
    (void)model.pressKey(Qt::Key_Down);
    (void)model.pressKey(Qt::Key_Down);
    source.notifyChanged();
    source.timers.advance(299);
    EXPECT_EQ(source.fetches.size(), 1u);
    source.timers.advance(1);
    // A copy, because the shared constant has to stay as it is for the other tests. Index 1 counts
    // in the order of the answer and is w7, the item on the active row.
    json later = kItems;
    later["items"][1]["status"] = "done";
    ASSERT_TRUE(source.answerLast(later));
    EXPECT_EQ(shownNumbers(model), (std::vector<std::string>{"#12", "#45", "#120"}));
    // What is kept is the row index, not the item: row 1 was #7 and is now #45.
    EXPECT_EQ(model.activeRow(), 1) << "the active place stays while the text is unchanged";
}

TEST_F(SuggestionsModelTest, WithoutASourceThereIsNothingToSuggest) {
    ASSERT_TRUE(source.answerLast(kItems));
    // The rows are loaded first so that there is something to lose. Taking the source away must
    // both empty the model and end its listening.
    model.setSource(nullptr);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(source.listening(), 0u);
}

// The entry form over a workspace with three trackable projects: p1 (t1, t2), p2 (t3, t2) and
// p3 (t1); and one archived.
class EntryFormLinkTest : public ::testing::Test {
protected:
    EntryFormLinkTest() {
        // The explicit return type matters: without it the lambda would return a copy of the whole
        // document instead of a reference to the member.
        form.attachWorkItems(source, [this]() -> const json& { return bootstrap; });
        form.setWorkItemUser("u1");
        std::vector<PickerOption> options(2);
        // The form starts on p1 with t2, not billable. Moving to p2 can then keep t2 while the
        // billable flag turns to true, which makes the move visible in the submitted command.
        options[0].projectId = "p1";
        options[0].taskId = "t2";
        options[0].billable = false;
        options[1].projectId = "p1";
        options[1].taskId = "t1";
        form.setChoices(options, {5, 0}); // the default: p1 with t2
        // Answered here so that each test starts with the items loaded. It has to be EXPECT, since
        // the ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(source.answerLast(kItems));
    }

    // The tasks are arranged to tell similar outcomes apart. p2 lists t3 before t2, so keeping the
    // task differs from taking the first one. The archived project has t2 as well, so staying on
    // p1 in that case is due to the archiving and not to a lacking task.
    json bootstrap = {
        {"user", {{"id", "u1"}}},
        {"projects",
         json::array({
             {{"id", "p1"},
              {"tasks",
               json::array({{{"taskId", "t1"}, {"billable", true}}, {{"taskId", "t2"}, {"billable", false}}})}},
             {{"id", "p2"},
              {"tasks",
               json::array({{{"taskId", "t3"}, {"billable", false}}, {{"taskId", "t2"}, {"billable", true}}})}},
             {{"id", "p3"}, {"canTrack", true}, {"tasks", json::array({{{"taskId", "t1"}, {"billable", true}}})}},
             {{"id", "archived"}, {"archived", true}, {"tasks", json::array({{{"taskId", "t2"}, {"billable", true}}})}},
         })},
    };
    test::FakeEntryStore store;
    test::FakeWorkItemSource source;
    // Declared after the store and the source it works with, so it is destroyed before them.
    EntryFormModel form{store, "2026-03-04", "2026-03-04", false};
};

TEST_F(EntryFormLinkTest, SuggestionsShowWhileTheNotesHaveTheKeyboardAndSomethingMatches) {
    EXPECT_FALSE(form.suggestionsShown()) << "not while the notes are not focused";
    QSignalSpy shown(&form, &EntryFormModel::suggestionsShownChanged);
    form.setNotesFocused(true);
    EXPECT_TRUE(form.suggestionsShown());
    EXPECT_EQ(shownNumbers(form.suggestionsModel()), (std::vector<std::string>{"#12", "#7", "#45", "#120"}))
        << "an empty field lists the user's own items: in progress, review, then by position";
    form.setNotes("nothing like it");
    EXPECT_FALSE(form.suggestionsShown());
    form.setNotes("#12");
    EXPECT_TRUE(form.suggestionsShown());
    form.setNotesFocused(false);
    EXPECT_FALSE(form.suggestionsShown());
    // One signal for each real switch: shown on focus, hidden by text without a match, shown again
    // for "#12", hidden when focus leaves.
    EXPECT_EQ(shown.count(), 4);
}

TEST_F(EntryFormLinkTest, EnterWithoutAnActiveRowIsLeftToTheFieldWhichStartsTheTimer) {
    form.setNotesFocused(true);
    form.setNotes("login");
    ASSERT_TRUE(form.suggestionsShown());
    // The unused key goes back to the field. The test then calls submit() in the field's place.
    EXPECT_FALSE(form.notesKey(Qt::Key_Return));
    form.submit();
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0]["type"], "start");
    EXPECT_EQ(store.commands[0]["notes"], "login");
    // The text "login" matches #12, but a match alone must not link the item.
    EXPECT_EQ(store.commands[0]["workItemId"], nullptr);
}

TEST_F(EntryFormLinkTest, PickingLinksTakesTheTitleAndMovesToTheItemsProjectKeepingTheTaskType) {
    form.setNotesFocused(true);
    form.setNotes("fix");
    QSignalSpy linkChanges(&form, &EntryFormModel::linkChanged);
    // Only #12 matches "fix", so Down makes row 0 active and Return picks it. The pick replaces
    // the typed text with the title and moves the form from p1 to p2.
    EXPECT_TRUE(form.notesKey(Qt::Key_Down));
    EXPECT_TRUE(form.notesKey(Qt::Key_Return)) << "Enter picks and does not submit";
    EXPECT_TRUE(store.commands.empty());
    ASSERT_TRUE(form.linked());
    EXPECT_EQ(linkChanges.count(), 1);
    EXPECT_EQ(form.linkedNumber(), 12);
    EXPECT_EQ(form.notes(), "Fix login redirect");
    EXPECT_EQ(form.notesPlaceholder(), "Add a note");
    EXPECT_FALSE(form.suggestionsShown()) << "nothing is suggested while an item is linked";
    // While an item is linked the keys belong to the field again, even though it still has focus.
    EXPECT_FALSE(form.notesKey(Qt::Key_Down));

    form.submit();
    ASSERT_EQ(store.commands.size(), 1u);
    const auto& command = store.commands[0];
    EXPECT_EQ(command["workItemId"], "w12");
    EXPECT_EQ(command["notes"], "Fix login redirect");
    EXPECT_EQ(command["projectId"], "p2");
    EXPECT_EQ(command["taskId"], "t2") << "the task type stays when the project has it";
    EXPECT_EQ(command["billable"], true) << "with that assignment's billable flag";
    EXPECT_FALSE(form.linked()) << "a successful submit clears the link";
    EXPECT_EQ(form.notesPlaceholder(), "What are you working on?");
}

TEST_F(EntryFormLinkTest, ThePickerStaysForItemsWithoutATrackableProject) {
    const std::pair<const char*, const char*> cases[] = {
        {"#120", "archived"},
        {"#45", "no project"},
        {"#7", "the project already shown"},
    };
    // One form serves the three rounds. This works because a successful submit clears the link,
    // and without a link the next query can suggest again.
    for (const auto& [query, why] : cases) {
        form.setNotesFocused(true);
        form.setNotes(query);
        // Each query must leave exactly one row, so that pick(0) surely takes the intended item.
        ASSERT_EQ(form.suggestionsModel().count(), 1) << query;
        form.suggestionsModel().pick(0);
        ASSERT_TRUE(form.linked()) << why;
        form.submit();
        EXPECT_EQ(store.commands.back()["projectId"], "p1") << why;
        // For "#7" this also shows that picking within the current project does not reset the
        // task: t1 comes first in p1, but t2 stays.
        EXPECT_EQ(store.commands.back()["taskId"], "t2") << why;
    }
}

TEST_F(EntryFormLinkTest, UnlinkingKeepsTheNotesAndTheNextSubmitSendsNull) {
    form.setNotesFocused(true);
    // With empty notes row 0 is #12, so its title becomes the notes.
    form.suggestionsModel().pick(0);
    ASSERT_TRUE(form.linked());
    form.unlink();
    EXPECT_FALSE(form.linked());
    EXPECT_EQ(form.notes(), "Fix login redirect");
    // The title left in the notes matches its own item, so there is a row to show as soon as the
    // link is gone.
    EXPECT_TRUE(form.suggestionsShown()) << "the field, still focused, suggests again";
    form.submit();
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0]["workItemId"], nullptr);
}

TEST_F(EntryFormLinkTest, ARefusedSubmitKeepsTheLink) {
    // Picks #7, the second row for empty notes, without giving the notes focus: the model has its
    // rows whether or not they are shown.
    form.suggestionsModel().pick(1);
    // Has to come before submit(), as it sets the outcome of the next command. A refusal keeps the
    // link, unlike a success, so the user can submit again without picking the item anew.
    store.refuseNext("Not ready");
    form.submit();
    EXPECT_EQ(form.error(), "Not ready");
    EXPECT_TRUE(form.linked());
    EXPECT_EQ(form.linkedNumber(), 7);
}

} // namespace
} // namespace wrenfold::ui
