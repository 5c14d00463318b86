#pragma once

#include "ui/workitems/SuggestionCursor.h"
#include "ui/workitems/WorkItem.h"
#include "ui/workitems/WorkItemList.h"
#include "ui/workitems/WorkItemSource.h"

#include <QAbstractListModel>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfold::ui {

// The work-item suggestions under a search text (the entry form's notes, the expense editor's
// task search): loads its own work-item list, matches the text against it and keeps the
// keyboard's active row. Rows are published as insertions, removals and changes.
class WorkItemSuggestionsModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int activeRow READ activeRow NOTIFY activeRowChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NumberRole, // "#12"
        TitleRole,
        TooltipRole, // "#12 Title"
    };

    explicit WorkItemSuggestionsModel(QObject* parent = nullptr);
    ~WorkItemSuggestionsModel() override;

    // Loads the work items through `source` and follows its notifications until the model goes
    // or another source is set; null stops loading (the suggestions then come from nothing).
    void setSource(WorkItemSource* source);
    // Whose items an empty search lists (the bootstrap's user id); none lists nothing.
    void setUserId(std::optional<std::string> userId);
    // Matches only the items of this project; none matches every item.
    void setProject(std::optional<std::string> projectId);
    // The search text. A different text goes back to no active row.
    void setQuery(const std::string& text);
    // Called with the picked item (Enter on the active row or a click).
    void setOnPicked(std::function<void(const WorkItem&)> picked) { onPicked_ = std::move(picked); }

    // The loaded open items, for a screen that links by id; null without a source.
    [[nodiscard]] const WorkItemList* list() const { return list_.get(); }
    [[nodiscard]] const std::vector<WorkItem>& suggestions() const { return rows_; }
    [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] int activeRow() const;

    // Down, Up, Return or Enter in the search field; true when the key was used here (the field
    // must then not act on it). Enter without an active row is left to the field.
    Q_INVOKABLE bool pressKey(int key);
    Q_INVOKABLE void pick(int row);
    // The pointer entered a row: it becomes the active one, so one row is highlighted at a time.
    Q_INVOKABLE void hover(int row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    void activeRowChanged();
    // A load brought a different list of open work items.
    void itemsChanged();

private:
    void rematch();
    void publish(std::vector<WorkItem> next);

    std::unique_ptr<WorkItemList> list_;
    Subscription listChanges_;
    std::optional<std::string> userId_;
    std::optional<std::string> projectId_;
    std::string query_;
    std::vector<WorkItem> rows_;
    SuggestionCursor cursor_;
    std::function<void(const WorkItem&)> onPicked_;
};

} // namespace wrenfold::ui
