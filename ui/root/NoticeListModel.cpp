#include "ui/root/NoticeListModel.h"

#include <algorithm>

namespace wrenfold::ui {

void NoticeListModel::setNotices(const std::vector<FrameNotice>& notices) {
    if (notices == notices_) return;
    // Notices only come at the end and leave from anywhere: keep surviving rows (and their
    // cards) in place instead of resetting the whole list.
    for (int row = static_cast<int>(notices_.size()) - 1; row >= 0; --row) {
        const auto& old = notices_[static_cast<std::size_t>(row)];
        const bool kept =
            std::any_of(notices.begin(), notices.end(), [&](const FrameNotice& n) { return n.id == old.id; });
        if (kept) continue;
        beginRemoveRows({}, row, row);
        notices_.erase(notices_.begin() + row);
        endRemoveRows();
    }
    const bool prefix =
        notices_.size() <= notices.size() && std::equal(notices_.begin(), notices_.end(), notices.begin());
    if (!prefix) {
        beginResetModel();
        notices_ = notices;
        endResetModel();
        return;
    }
    if (notices.size() > notices_.size()) {
        beginInsertRows({}, static_cast<int>(notices_.size()), static_cast<int>(notices.size()) - 1);
        notices_ = notices;
        endInsertRows();
    }
}

int NoticeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(notices_.size());
}

QVariant NoticeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto& notice = notices_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return QString::fromStdString(notice.id);
    case Qt::DisplayRole:
    case MessageRole:
        return QString::fromStdString(notice.message);
    case ToneRole:
        return notice.conflict ? QStringLiteral("conflict") : QStringLiteral("error");
    default:
        return {};
    }
}

QHash<int, QByteArray> NoticeListModel::roleNames() const {
    return {{IdRole, "noticeId"}, {MessageRole, "message"}, {ToneRole, "tone"}};
}

} // namespace wrenfold::ui
