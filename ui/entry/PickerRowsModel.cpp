#include "ui/entry/PickerRowsModel.h"

#include <algorithm>

namespace wrenfold::ui {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::vector<PickerRowsModel::Row> rowsOf(const PickerList& list, const std::vector<PickerOption>& options) {
    std::vector<PickerRowsModel::Row> rows;
    rows.reserve(list.rows.size());
    std::string group;
    for (const auto& row : list.rows) {
        if (row.kind == PickerRow::Kind::Heading) {
            group = row.heading;
            rows.push_back({"heading:" + row.heading, row.heading, -1, {}, {}, {}, {}, false, {}});
            continue;
        }
        const auto& option = options[row.option];
        rows.push_back({group + "|" + option.key,
                        {},
                        row.position,
                        option.projectName,
                        option.taskName,
                        option.clientName,
                        option.color,
                        option.billable,
                        option.tooltip()});
    }
    return rows;
}

bool sameIdentity(const PickerRowsModel::Row& a, const PickerRowsModel::Row& b) { return a.identity == b.identity; }

} // namespace

void PickerRowsModel::setList(const PickerList& list, const std::vector<PickerOption>& options) {
    auto next = rowsOf(list, options);
    // Rows kept at the start and the end stay (and change in place); those between are
    // removed and the new ones inserted there.
    const std::size_t common = std::min(rows_.size(), next.size());
    std::size_t head = 0;
    while (head < common && sameIdentity(rows_[head], next[head])) ++head;
    std::size_t tail = 0;
    while (tail < common - head && sameIdentity(rows_[rows_.size() - 1 - tail], next[next.size() - 1 - tail])) ++tail;

    const auto changedRows = [&](std::size_t from, std::size_t to, std::size_t shift) {
        for (std::size_t i = from; i < to; ++i) {
            if (rows_[i] == next[i + shift]) continue;
            rows_[i] = next[i + shift];
            Q_EMIT dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        }
    };
    changedRows(0, head, 0);
    if (rows_.size() - tail > head) {
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(rows_.size() - tail - 1));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(head), rows_.end() - static_cast<std::ptrdiff_t>(tail));
        endRemoveRows();
    }
    if (next.size() - tail > head) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(next.size() - tail - 1));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(head),
                     next.begin() + static_cast<std::ptrdiff_t>(head), next.end() - static_cast<std::ptrdiff_t>(tail));
        endInsertRows();
    }
    changedRows(rows_.size() - tail, rows_.size(), 0);
}

int PickerRowsModel::rowOfPosition(int position) const {
    if (position < 0) return -1;
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.position == position; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

int PickerRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PickerRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case HeadingRole:
        return qs(row.heading);
    case PositionRole:
        return row.position;
    case ProjectNameRole:
        return qs(row.projectName);
    case TaskNameRole:
        return qs(row.taskName);
    case ClientNameRole:
        return qs(row.clientName);
    case ColorRole:
        return qs(row.color);
    case BillableRole:
        return row.billable;
    case Qt::ToolTipRole:
    case TooltipRole:
        return qs(row.tooltip);
    default:
        return {};
    }
}

QHash<int, QByteArray> PickerRowsModel::roleNames() const {
    return {{HeadingRole, "heading"},   {PositionRole, "position"},     {ProjectNameRole, "projectName"},
            {TaskNameRole, "taskName"}, {ClientNameRole, "clientName"}, {ColorRole, "color"},
            {BillableRole, "billable"}, {TooltipRole, "tooltip"}};
}

} // namespace wrenfold::ui
