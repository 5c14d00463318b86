#pragma once

#include "ui/entry/EntryRowView.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace wrenfold::ui {

// The shown day's entry rows, newest first. A new list is published as the row-level changes
// that lead to it (removed, inserted, moved rows, and the roles that changed), never as a reset:
// rows keep their delegates and the keyboard focus, and a minute's tick touches only the rows
// whose duration moved.
class EntryRowsModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ProjectNameRole,
        TaskNameRole,
        ColorRole,
        NotesRole,
        BillableRole,
        LockLabelRole,
        RunningRole,
        DurationRole,
        OpensEditorRole,
        StartAgainRole,
        TimerActionRole, // "stop", "continue" or ""
        EditingRole,
    };

    explicit EntryRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setRows(std::vector<EntryRowView> rows, const std::string& editingId);

    [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void removeGone(const std::vector<EntryRowView>& rows);
    void placeAndUpdate(std::vector<EntryRowView>& rows, const std::string& editedBefore);

    std::vector<EntryRowView> rows_;
    std::string editingId_;
};

} // namespace wrenfold::ui
