/*
 * Feeds a suggestion list in the UI from the open work items, narrowed by project, query and user.
 * A change to any of these runs rematch(), which computes the rows anew, and publish(), which
 * applies the difference to the model. The cursor keeps the active row apart from the rows, so
 * methods that may move it compare activeRow() before and after and signal only a real change. A
 * picked item leaves through the onPicked_ callback.
 */
#include "ui/workitems/WorkItemSuggestionsModel.h"

#include "ui/workitems/WorkItemSuggestions.h"

namespace wrenfold::ui {

namespace {

QString numberText(const WorkItem& item) { return QStringLiteral("#%1").arg(item.number); }

} // namespace

WorkItemSuggestionsModel::WorkItemSuggestionsModel(QObject* parent) : QAbstractListModel(parent) {}

WorkItemSuggestionsModel::~WorkItemSuggestionsModel() {
    listChanges_.reset();
    list_.reset();
}

void WorkItemSuggestionsModel::setSource(WorkItemSource* source) {
    // The subscription is dropped before the list it belongs to. With a null source no list
    // follows, and rematch() empties the rows.
    listChanges_.reset();
    list_.reset();
    if (source) {
        list_ = std::make_unique<WorkItemList>(*source);
        listChanges_ = list_->onChanged([this] {
            // The rows are updated before the signal, so handlers of itemsChanged() already see
            // the new matches.
            rematch();
            Q_EMIT itemsChanged();
        });
    }
    rematch();
}

void WorkItemSuggestionsModel::setUserId(std::optional<std::string> userId) {
    if (userId == userId_) return;
    userId_ = std::move(userId);
    rematch();
}

void WorkItemSuggestionsModel::setProject(std::optional<std::string> projectId) {
    if (projectId == projectId_) return;
    projectId_ = std::move(projectId);
    rematch();
}

void WorkItemSuggestionsModel::setQuery(const std::string& text) {
    if (text == query_) return;
    query_ = text;
    // Taken before the reset because publish() sees only the cleared cursor: going from row 2 to
    // none is reported by the comparison at the end of this method.
    const int before = activeRow();
    // Without this, publish() would carry the old active row over to the new matches.
    cursor_.reset();
    rematch();
    if (activeRow() != before) Q_EMIT activeRowChanged();
}

int WorkItemSuggestionsModel::activeRow() const {
    const auto active = cursor_.active();
    return active ? static_cast<int>(*active) : -1;
}

bool WorkItemSuggestionsModel::pressKey(int key) {
    auto pressed = SuggestionCursor::Key::Down;
    switch (key) {
    case Qt::Key_Down:
        pressed = SuggestionCursor::Key::Down;
        break;
    case Qt::Key_Up:
        pressed = SuggestionCursor::Key::Up;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressed = SuggestionCursor::Key::Enter;
        break;
    default:
        // Other keys stay with the text field.
        return false;
    }
    const int before = activeRow();
    const auto outcome = cursor_.press(pressed, rows_.size());
    if (activeRow() != before) Q_EMIT activeRowChanged();
    // Enter has already cleared the cursor and the change has been signalled, so pick() does not
    // signal it again.
    if (outcome.pick) pick(static_cast<int>(*outcome.pick));
    return outcome.handled;
}

void WorkItemSuggestionsModel::hover(int row) {
    if (row < 0) return;
    const int before = activeRow();
    cursor_.point(static_cast<std::size_t>(row), rows_.size());
    if (activeRow() != before) Q_EMIT activeRowChanged();
}

void WorkItemSuggestionsModel::pick(int row) {
    if (row < 0 || row >= count()) return;
    // Copied because the callback may change the query or the source, which replaces the contents
    // of rows_ while the item is still in use.
    const WorkItem item = rows_[static_cast<std::size_t>(row)];
    if (cursor_.active()) {
        cursor_.reset();
        Q_EMIT activeRowChanged();
    }
    if (onPicked_) onPicked_(item);
}

void WorkItemSuggestionsModel::rematch() {
    if (!list_) return publish({});
    // The project filter runs first, so the limit of four is filled from that project's items
    // alone.
    publish(suggestWorkItems(workItemsOfProject(list_->items(), projectId_), query_, userId_));
}

// Going from items A, B, C to A, D keeps A, removes B and C, then inserts D at row 1. Views are
// told of each step, so rows that stay are not rebuilt.
void WorkItemSuggestionsModel::publish(std::vector<WorkItem> next) {
    const int before = activeRow();
    const int oldCount = count();
    // Rows that keep their item at the same place change in place; the rest are replaced.
    std::size_t kept = 0;
    while (kept < rows_.size() && kept < next.size() && rows_[kept].id == next[kept].id) ++kept;
    for (std::size_t i = 0; i < kept; ++i) {
        if (rows_[i] == next[i]) continue;
        rows_[i] = next[i];
        const auto at = index(static_cast<int>(i));
        Q_EMIT dataChanged(at, at);
    }
    if (rows_.size() > kept) {
        // The last row is inclusive, hence the minus one; the check above rules out an empty
        // range. rows_ may change only between the begin and end calls.
        beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(rows_.size()) - 1);
        rows_.resize(kept);
        endRemoveRows();
    }
    if (next.size() > kept) {
        beginInsertRows({}, static_cast<int>(kept), static_cast<int>(next.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(kept)),
                     std::make_move_iterator(next.end()));
        endInsertRows();
    }
    // Clamped once the rows are final; until then the active row may lie beyond the end. It is
    // kept by position, so a different item may now be the active one.
    cursor_.clamp(rows_.size());
    if (count() != oldCount) Q_EMIT countChanged();
    if (activeRow() != before) Q_EMIT activeRowChanged();
}

int WorkItemSuggestionsModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent must report no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant WorkItemSuggestionsModel::data(const QModelIndex& index, int role) const {
    // Guards the access to rows_ below: an index that is invalid, out of range or from another
    // model gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& item = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return QString::fromStdString(item.id);
    case NumberRole:
        return numberText(item);
    case Qt::DisplayRole:
    case TitleRole:
        return QString::fromStdString(item.title);
    case Qt::ToolTipRole:
    case TooltipRole:
        return numberText(item) + QLatin1Char(' ') + QString::fromStdString(item.title);
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkItemSuggestionsModel::roleNames() const {
    // Delegates refer to roles by these names, so renaming one means changing the QML that uses
    // it.
    return {{IdRole, "itemId"}, {NumberRole, "number"}, {TitleRole, "title"}, {TooltipRole, "tooltip"}};
}

} // namespace wrenfold::ui
