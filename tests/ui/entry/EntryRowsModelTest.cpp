/*
 * Checks that EntryRowsModel turns a new list of rows into the smallest fitting set of Qt signals
 * instead of a reset, so views can keep the rows that stay. Tests fill the model with setRows,
 * attach a Recorder, call setRows again and compare both the signals and the final contents. Rows
 * are matched by id: unknown ids are inserted, missing ones removed, reordered ones moved, and
 * changed values are reported by role.
 */
#include "ui/entry/EntryRowsModel.h"

#include <QAbstractItemModelTester>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wrenfold::ui {
namespace {

// Everything but id and duration is fixed, so two rows built with the same arguments are equal and
// should cause no data signal.
EntryRowView row(const std::string& id, const std::string& duration = "0:30") {
    EntryRowView view;
    view.id = id;
    view.display.projectName = "Website";
    view.duration = duration;
    view.actions.opensEditor = true;
    return view;
}

std::vector<EntryRowView> rows(const std::vector<std::string>& ids) {
    std::vector<EntryRowView> out;
    for (const auto& id : ids) out.push_back(row(id));
    return out;
}

// Reads the ids through index() and data(), the way a view does, so the check covers what the
// model really shows.
std::vector<std::string> ids(const EntryRowsModel& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.push_back(model.data(model.index(i), EntryRowsModel::IdRole).toString().toStdString());
    return out;
}

// Every change signal the model sent, in order, as short texts.
struct Recorder {
    // The connections capture this recorder's address, so it must not be copied or moved. Attach
    // it after the first setRows if the initial fill should not be recorded.
    explicit Recorder(EntryRowsModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { seen.emplace_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            seen.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            seen.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
        });
        // Qt gives the target as the row before which the moved one is placed, counted before the
        // move. Moving the last of three rows to the top is therefore "move 2->0".
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             seen.push_back("move " + std::to_string(first) + "->" + std::to_string(to));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             std::string text = "data " + std::to_string(from.row()) + "-" + std::to_string(to.row());
                             // Roles are written relative to Qt::UserRole, which keeps the texts
                             // short. Expected values must be built the same way.
                             for (const int role : roles) text += " " + std::to_string(role - Qt::UserRole);
                             seen.push_back(text);
                         });
    }
    std::vector<std::string> seen;
};

// Lists changing into others: the model ends with the new list, tells the views row by row
// (never a reset), and stays consistent for Qt's model checker at every step.
TEST(EntryRowsModel, PublishesRowChangesNotResets) {
    struct Case {
        const char* name;
        std::vector<std::string> from, to, sent;
    };
    // Removals come first, from the end, so the row numbers still to be removed stay valid: from a
    // b c d e to a d, row 4 goes before rows 1-2. Insertions then count in the list as it stands:
    // a b c d loses b, gets x at 0 to become x a c d, and y at 3 gives x a c y d. Neighbouring
    // rows share one signal.
    const Case cases[] = {
        {"first rows", {}, {"a", "b", "c"}, {"insert 0-2"}},
        {"all gone", {"a", "b"}, {}, {"remove 0-1"}},
        {"new entry on top", {"a", "b"}, {"n", "a", "b"}, {"insert 0-0"}},
        {"runs removed from the end first", {"a", "b", "c", "d", "e"}, {"a", "d"}, {"remove 4-4", "remove 1-2"}},
        {"removed and inserted",
         {"a", "b", "c", "d"},
         {"x", "a", "c", "y", "d"},
         {"remove 1-1", "insert 0-0", "insert 3-3"}},
        {"moved up", {"a", "b", "c"}, {"c", "a", "b"}, {"move 2->0"}},
        {"another day", {"a", "b"}, {"c", "d", "e"}, {"remove 0-1", "insert 0-2"}},
    };
    for (const auto& c : cases) {
        EntryRowsModel model;
        // Attached before the first fill, so that change is checked too. In Fatal mode a broken
        // model rule ends the run at the signal that exposed it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rows(c.from), {});
        Recorder recorder(model);
        model.setRows(rows(c.to), {});
        EXPECT_EQ(ids(model), c.to) << c.name;
        EXPECT_EQ(recorder.seen, c.sent) << c.name;
        EXPECT_EQ(model.count(), static_cast<int>(c.to.size())) << c.name;
    }
}

TEST(EntryRowsModel, MinuteTickTouchesOnlyTheRowsWhoseDurationMoved) {
    EntryRowsModel model;
    std::vector<EntryRowView> day;
    // With a full list of 2500 rows, one needless signal per row would show up at once in the
    // recorded list.
    for (int i = 0; i < 2500; ++i) day.push_back(row("e" + std::to_string(i)));
    day[0].running = true;
    model.setRows(day, {});
    Recorder recorder(model);
    day[0].duration = "0:31";
    model.setRows(day, {});
    // Computed from the enum, so the test does not depend on the order of the roles.
    const auto role = std::to_string(int{EntryRowsModel::DurationRole} - Qt::UserRole);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"data 0-0 " + role});
    EXPECT_EQ(model.data(model.index(0), EntryRowsModel::DurationRole).toString(), "0:31");
    // Nothing changed: nothing sent.
    model.setRows(day, {});
    // The count stays at the one signal recorded before.
    EXPECT_EQ(recorder.seen.size(), 1U);
}

TEST(EntryRowsModel, OpeningAndClosingTheEditorTouchesTheTwoRows) {
    EntryRowsModel model;
    model.setRows(rows({"a", "b", "c"}), "a");
    Recorder recorder(model);
    // The second argument is the id of the row being edited. The rows themselves are equal, so
    // only a, which closes, and c, which opens, may report a change, and b between them stays
    // silent.
    model.setRows(rows({"a", "b", "c"}), "c");
    const auto editing = std::to_string(int{EntryRowsModel::EditingRole} - Qt::UserRole);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"data 0-0 " + editing, "data 2-2 " + editing}));
    EXPECT_FALSE(model.data(model.index(0), EntryRowsModel::EditingRole).toBool());
    EXPECT_TRUE(model.data(model.index(2), EntryRowsModel::EditingRole).toBool());
}

// One call mixes a removal, an insertion, a new order and new values. Starting from a b c, the
// model drops b, adds n and puts c ahead of a. The edits to c and a must end up on the right rows
// even though their positions changed.
TEST(EntryRowsModel, ChangedValuesReachTheRowsThatMovedOrStayed) {
    EntryRowsModel model;
    model.setRows(rows({"a", "b", "c"}), {});
    auto next = rows({"c", "n", "a"});
    next[0].notes = "moved and edited";
    next[2].duration = "1:00";
    model.setRows(next, {});
    EXPECT_EQ(ids(model), (std::vector<std::string>{"c", "n", "a"}));
    EXPECT_EQ(model.data(model.index(0), EntryRowsModel::NotesRole).toString(), "moved and edited");
    EXPECT_EQ(model.data(model.index(2), EntryRowsModel::DurationRole).toString(), "1:00");
    // The inserted row brings its own values, with no data signal needed to fill it.
    EXPECT_EQ(model.data(model.index(1), EntryRowsModel::ProjectNameRole).toString(), "Website");
}

} // namespace
} // namespace wrenfold::ui
