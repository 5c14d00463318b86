#include "ui/entry/EntryRowsModel.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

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

template <typename Rows> auto& at(Rows& rows, int i) { return rows[static_cast<std::size_t>(i)]; }

QList<int> changedRoles(const EntryRowView& a, const EntryRowView& b) {
    QList<int> roles;
    if (a.display.projectName != b.display.projectName) roles << EntryRowsModel::ProjectNameRole;
    if (a.display.taskName != b.display.taskName) roles << EntryRowsModel::TaskNameRole;
    if (a.display.color != b.display.color) roles << EntryRowsModel::ColorRole;
    if (a.notes != b.notes) roles << EntryRowsModel::NotesRole;
    if (a.billable != b.billable) roles << EntryRowsModel::BillableRole;
    if (a.lockLabel != b.lockLabel) roles << EntryRowsModel::LockLabelRole;
    if (a.running != b.running) roles << EntryRowsModel::RunningRole;
    if (a.duration != b.duration) roles << EntryRowsModel::DurationRole;
    if (a.actions.opensEditor != b.actions.opensEditor) roles << EntryRowsModel::OpensEditorRole;
    if (a.actions.startAgainToday != b.actions.startAgainToday) roles << EntryRowsModel::StartAgainRole;
    if (a.actions.timer != b.actions.timer) roles << EntryRowsModel::TimerActionRole;
    return roles;
}

bool isEdited(const std::string& id, const std::string& editedId) { return !editedId.empty() && id == editedId; }
} // namespace

void EntryRowsModel::setRows(std::vector<EntryRowView> rows, const std::string& editingId) {
    const int before = count();
    const std::string editedBefore = std::exchange(editingId_, editingId);
    const bool sameIds = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                    [](const auto& a, const auto& b) { return a.id == b.id; });
    if (!sameIds) removeGone(rows);
    placeAndUpdate(rows, editedBefore);
    if (count() != before) Q_EMIT countChanged();
}

void EntryRowsModel::removeGone(const std::vector<EntryRowView>& rows) {
    std::unordered_set<std::string_view> kept;
    kept.reserve(rows.size());
    for (const auto& row : rows) kept.insert(row.id);
    // From the end, one signal per run of removed rows, so that earlier indexes stay valid.
    for (int last = count() - 1; last >= 0;) {
        if (kept.contains(at(rows_, last).id)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept.contains(at(rows_, first - 1).id)) --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void EntryRowsModel::placeAndUpdate(std::vector<EntryRowView>& rows, const std::string& editedBefore) {
    // Every row left is also in `rows`: walking `rows` in order, a new row is inserted (with the
    // new rows after it), an old one out of place is moved up, and an old one in place gets the
    // roles that changed.
    std::unordered_set<std::string> old;
    bool oldKnown = false;
    const auto isOld = [&](const std::string& id) {
        if (!oldKnown) {
            for (const auto& row : rows_) old.insert(row.id);
            oldKnown = true;
        }
        return old.contains(id);
    };
    const int wanted = static_cast<int>(rows.size());
    for (int i = 0; i < wanted;) {
        const auto& id = at(rows, i).id;
        const bool inPlace = i < count() && at(rows_, i).id == id;
        if (!inPlace && !isOld(id)) {
            int end = i + 1;
            while (end < wanted && !isOld(at(rows, end).id)) ++end;
            beginInsertRows({}, i, end - 1);
            rows_.insert(rows_.begin() + i, std::make_move_iterator(rows.begin() + i),
                         std::make_move_iterator(rows.begin() + end));
            endInsertRows();
            i = end;
            continue;
        }
        if (!inPlace) {
            const auto from = std::find_if(rows_.begin() + i, rows_.end(), [&](const auto& r) { return r.id == id; });
            const int source = static_cast<int>(from - rows_.begin());
            beginMoveRows({}, source, source, {}, i);
            std::rotate(rows_.begin() + i, from, from + 1);
            endMoveRows();
        }
        auto& shown = at(rows_, i);
        QList<int> roles = changedRoles(shown, at(rows, i));
        if (isEdited(id, editedBefore) != isEdited(id, editingId_)) roles << EditingRole;
        if (!roles.isEmpty()) {
            shown = std::move(at(rows, i));
            Q_EMIT dataChanged(index(i), index(i), roles);
        }
        ++i;
    }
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
        return isEdited(row.id, editingId_);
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
