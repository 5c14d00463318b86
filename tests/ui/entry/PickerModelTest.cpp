/*
 * Checks how the picker's Qt models take in new data while a list is showing. Hand-made options
 * and a parallel list of scores go in through setOptions or setList, and the tests read back rows,
 * cursor, query and signal counts. A change of options must reach views as row-level signals, not
 * as a model reset, and the cursor must follow its option rather than its number. Positions count
 * options only while rows count headings too, so the two differ once "Recent" and "All" appear.
 */
#include "ui/entry/ProjectPickerModel.h"
#include "ui/entry/TextFold.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

namespace wrenfold::ui {
namespace {

PickerOption option(const std::string& project, const std::string& task, const std::string& client = "Acme") {
    PickerOption o;
    o.projectId = "p-" + project;
    o.taskId = "t-" + task;
    o.key = o.projectId + ":" + o.taskId;
    o.projectName = project;
    o.taskName = task;
    o.clientName = client;
    o.searchLabel = foldCase(client + " " + project + " " + task);
    o.color = "#123456";
    o.pairKeys = {o.key};
    return o;
}

// The options share the task "dev" and the client "Acme", so a query for either word keeps the
// whole list.
std::vector<PickerOption> options(std::initializer_list<const char*> projects) {
    std::vector<PickerOption> out;
    for (const auto* p : projects) out.push_back(option(p, "dev"));
    return out;
}

// What a row shows, for comparing lists: a heading's name or an option's project and position.
std::vector<std::string> shown(const QAbstractItemModel& model) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto index = model.index(row, 0);
        const auto heading = model.data(index, PickerRowsModel::HeadingRole).toString().toStdString();
        out.push_back(!heading.empty()
                          ? "#" + heading
                          : model.data(index, PickerRowsModel::ProjectNameRole).toString().toStdString() + "@" +
                                std::to_string(model.data(index, PickerRowsModel::PositionRole).toInt()));
    }
    return out;
}

struct PickerModelFixture : ::testing::Test {
    PickerModelFixture() {
        // Scores run parallel to the options. With all of them zero there is no "Recent" group and
        // no heading, so row and position are equal at the start.
        picker.setOptions(options({"a", "b", "c", "d", "e", "f"}), {0, 0, 0, 0, 0, 0});
        picker.toggle();
    }
    // Row-level checks of every change the model publishes.
    void watch() {
        tester = std::make_unique<QAbstractItemModelTester>(&picker.rowsModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    [[nodiscard]] std::string activeProject() {
        // The model is read by row, so the position has to be converted first: with "#Recent",
        // "b@0" and "#All" on top, position 5 is row 7.
        const int row = picker.rowOfPosition(picker.activePosition());
        return picker.rowsModel()
            .data(picker.rowsModel().index(row, 0), PickerRowsModel::ProjectNameRole)
            .toString()
            .toStdString();
    }

    ProjectPickerModel picker{false};
    // Declared after the picker so that it is destroyed before the model it observes.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PickerModelFixture, EqualOptionsChangeNothing) {
    watch();
    picker.setQuery(QStringLiteral("acme"));
    picker.down();
    picker.down();
    // The spies are attached after the query and the two moves, so they count only what the loop
    // below causes.
    QSignalSpy list(&picker, &ProjectPickerModel::listChanged);
    QSignalSpy active(&picker, &ProjectPickerModel::activePositionChanged);
    QSignalSpy value(&picker, &ProjectPickerModel::valueChanged);
    QSignalSpy rows(&picker.rowsModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&picker.rowsModel(), &QAbstractItemModel::modelReset);
    // Each pass builds new vectors with equal content, so the picker has to compare by value to
    // stay silent.
    for (int minute = 0; minute < 3; ++minute) {
        picker.setOptions(options({"a", "b", "c", "d", "e", "f"}), {0, 0, 0, 0, 0, 0});
        picker.setValue(std::nullopt);
    }
    EXPECT_EQ(list.count() + active.count() + value.count() + rows.count() + reset.count(), 0);
    EXPECT_EQ(picker.activePosition(), 2);
    EXPECT_EQ(picker.query(), QStringLiteral("acme"));
}

TEST_F(PickerModelFixture, NewOptionsKeepTheHighlightedOptionQueryAndRows) {
    watch();
    picker.down();
    picker.down();
    picker.down();
    ASSERT_EQ(activeProject(), "d");
    QSignalSpy reset(&picker.rowsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&picker.rowsModel(), &QAbstractItemModel::rowsInserted);
    // A project arrives before the highlighted one, and "b" gains a score: "Recent" appears.
    auto next = options({"0", "a", "b", "c", "d", "e", "f"});
    // The scores line up with the new order, so the 5 at index 2 belongs to "b". "d" moves from
    // position 3 to 5: "b" under "Recent" and the new "0" both come before it.
    picker.setOptions(next, {0, 0, 5, 0, 0, 0, 0});
    EXPECT_EQ(reset.count(), 0) << "row-level changes only";
    EXPECT_GE(inserted.count(), 1);
    EXPECT_EQ(shown(picker.rowsModel()),
              (std::vector<std::string>{"#Recent", "b@0", "#All", "0@1", "a@2", "b@3", "c@4", "d@5", "e@6", "f@7"}));
    EXPECT_EQ(activeProject(), "d") << "the cursor follows its option";
    EXPECT_EQ(picker.activePosition(), 5);
    // With a query, an option that stays listed keeps the cursor too.
    picker.setQuery(QStringLiteral("dev"));
    // A query gives one group ordered by score, so "b" with 5 leads and "0" is second. One step
    // reaching "0" also shows that setQuery put the cursor back at the top.
    picker.down();
    ASSERT_EQ(activeProject(), "0");
    picker.setOptions(options({"0", "a", "c"}), {0, 0, 0});
    EXPECT_EQ(activeProject(), "0");
    EXPECT_EQ(picker.query(), QStringLiteral("dev"));
    EXPECT_TRUE(picker.open());
}

TEST_F(PickerModelFixture, CursorGoesToTheFirstWhenItsOptionLeaves) {
    watch();
    picker.down();
    ASSERT_EQ(activeProject(), "b");
    // There is no "b" left to follow, so the cursor goes to 0 and does not stay at position 1,
    // which would highlight "c".
    picker.setOptions(options({"a", "c"}), {0, 0});
    EXPECT_EQ(picker.activePosition(), 0);
    EXPECT_EQ(shown(picker.rowsModel()), (std::vector<std::string>{"a@0", "c@1"}));
}

TEST_F(PickerModelFixture, TheSearchFieldsKeysMoveAndChooseAndLeaveTheRest) {
    QSignalSpy chosen(&picker, &ProjectPickerModel::chosen);
    EXPECT_TRUE(picker.pressKey(Qt::Key_Down));
    EXPECT_TRUE(picker.pressKey(Qt::Key_Down));
    EXPECT_TRUE(picker.pressKey(Qt::Key_Up));
    EXPECT_EQ(activeProject(), "b");
    // A false result tells the caller that the key was not used, so typing, erasing, Escape and
    // moving the text caret still work.
    for (const int typed : {Qt::Key_A, Qt::Key_V, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Left})
        EXPECT_FALSE(picker.pressKey(typed)) << "left to the field: " << typed;
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(picker.pressKey(Qt::Key_Enter));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().toString(), "p-b");
}

TEST(PickerRowsModel, EveryTransitionEndsAtTheNewListWithoutAReset) {
    // Pairs of projects in order and those of them that score 1. One model goes through all the
    // steps, so each starts from the rows the step before left: inserting, reversing, emptying,
    // gaining "Recent" and shrinking.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> steps = {
        {{"a", "b", "c"}, {}}, {{"a", "x", "b", "c"}, {}},    {{"c", "b", "a"}, {}}, {{}, {}},
        {{"a", "b"}, {"b"}},   {{"b", "c", "d"}, {"b", "c"}}, {{"d"}, {"d"}},
    };
    PickerRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (const auto& [projects, recent] : steps) {
        std::vector<PickerOption> opts;
        std::vector<double> scores;
        for (const auto& p : projects) {
            opts.push_back(option(p, "dev"));
            scores.push_back(std::find(recent.begin(), recent.end(), p) != recent.end() ? 1 : 0);
        }
        const auto list = buildPickerList(opts, scores, "");
        model.setList(list, opts);
        // A model filled only once serves as the reference for the one that was updated in place.
        PickerRowsModel fresh;
        fresh.setList(list, opts);
        EXPECT_EQ(shown(model), shown(fresh));
        for (int row = 0; row < model.rowCount(); ++row) {
            // shown() reads three roles only; this compares all the published ones, so stale data
            // in another role is noticed.
            for (const int role : model.roleNames().keys()) {
                EXPECT_EQ(model.data(model.index(row), role), fresh.data(fresh.index(row), role)) << row << " " << role;
            }
        }
    }
    EXPECT_EQ(reset.count(), 0);
}

TEST(PickerRowsModel, AChangedOptionChangesItsRowInPlace) {
    PickerRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto opts = options({"a", "b", "c"});
    model.setList(buildPickerList(opts, {0, 0, 0}, ""), opts);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The key stays the same and only a displayed field differs, so the row counts as the same one
    // and gets dataChanged instead of a removal and an insertion.
    opts[1].clientName = "Renamed";
    model.setList(buildPickerList(opts, {0, 0, 0}, ""), opts);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.data(model.index(1), PickerRowsModel::ClientNameRole).toString(), QStringLiteral("Renamed"));
}

} // namespace
} // namespace wrenfold::ui
