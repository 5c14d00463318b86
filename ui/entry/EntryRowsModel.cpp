#include "ui/entry/EntryRowsModel.h"

#include <algorithm>

namespace wrenfold::ui {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }

QString timerAction(EntryRowActions::Timer timer) {
    switch (timer) {
    case EntryRowActions::Timer::Stop:
        return QStringLiteral("stop");
    case EntryRowActions::Timer::Continue:
        return QStringLiteral("continue");
    case EntryRowActions::Timer::None:
        break;
    }
    return {};
}
} // namespace

void EntryRowsModel::setRows(std::vector<EntryRowView> rows, const std::string& editingId) {
    const bool sameIds = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                    [](const EntryRowView& a, const EntryRowView& b) { return a.id == b.id; });
    if (sameIds) {
        rows_ = std::move(rows);
        editingId_ = editingId;
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(count() - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    editingId_ = editingId;
    endResetModel();
    Q_EMIT countChanged();
}

int EntryRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant EntryRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return qs(row.id);
    case ProjectNameRole:
        return qs(row.display.projectName);
    case TaskNameRole:
        return qs(row.display.taskName);
    case ColorRole:
        return qs(row.display.color);
    case NotesRole:
        return qs(row.notes);
    case BillableRole:
        return row.billable;
    case LockLabelRole:
        return qs(row.lockLabel);
    case RunningRole:
        return row.running;
    case DurationRole:
        return qs(row.duration);
    case OpensEditorRole:
        return row.actions.opensEditor;
    case StartAgainRole:
        return row.actions.startAgainToday;
    case TimerActionRole:
        return timerAction(row.actions.timer);
    case EditingRole:
        return !editingId_.empty() && row.id == editingId_;
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryRowsModel::roleNames() const {
    return {{IdRole, "entryId"},
            {ProjectNameRole, "projectName"},
            {TaskNameRole, "taskName"},
            {ColorRole, "projectColor"},
            {NotesRole, "notes"},
            {BillableRole, "billable"},
            {LockLabelRole, "lockLabel"},
            {RunningRole, "running"},
            {DurationRole, "duration"},
            {OpensEditorRole, "opensEditor"},
            {StartAgainRole, "startAgain"},
            {TimerActionRole, "timerAction"},
            {EditingRole, "editing"}};
}

} // namespace wrenfold::ui
