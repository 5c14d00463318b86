#pragma once

#include "ui/entry/PickerList.h"
#include "ui/entry/PickerOption.h"

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace wrenfold::ui {

// The rows of the picker's dropdown: group headings and options. A new list is published as
// row insertions, removals and changes, so the list view keeps its delegates and its scroll.
class PickerRowsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        HeadingRole = Qt::UserRole + 1, // "" for an option row
        PositionRole,                   // keyboard position of an option row, -1 for a heading
        ProjectNameRole,
        TaskNameRole,
        ClientNameRole,
        ColorRole,
        BillableRole,
        TooltipRole,
    };

    explicit PickerRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setList(const PickerList& list, const std::vector<PickerOption>& options);
    // The row showing a keyboard position; -1 when none does.
    [[nodiscard]] int rowOfPosition(int position) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    struct Row {
        std::string identity; // the group and option key: the same row across lists
        std::string heading;
        int position = -1;
        std::string projectName;
        std::string taskName;
        std::string clientName;
        std::string color;
        bool billable = false;
        std::string tooltip;
        bool operator==(const Row&) const = default;
    };

private:
    std::vector<Row> rows_;
};

} // namespace wrenfold::ui
