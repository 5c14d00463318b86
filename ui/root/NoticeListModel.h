#pragma once

#include "ui/root/WorkspaceHandle.h"

#include <QAbstractListModel>

#include <vector>

namespace wrenfold::ui {

// The store's notices, oldest first, for the cards above the footer.
class NoticeListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // `tone` is "conflict" (a change met a newer one: worth a look, not an error) or "error".
    enum Role { IdRole = Qt::UserRole + 1, MessageRole, ToneRole };

    using QAbstractListModel::QAbstractListModel;

    void setNotices(const std::vector<FrameNotice>& notices);
    [[nodiscard]] const std::vector<FrameNotice>& notices() const { return notices_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<FrameNotice> notices_;
};

} // namespace wrenfold::ui
