#pragma once

#include "ui/entry/PickerCursor.h"
#include "ui/entry/PickerList.h"
#include "ui/entry/PickerOption.h"
#include "ui/entry/PickerRowsModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace wrenfold::ui {

// The project picker: a button showing the value, and a searchable dropdown of options.
class ProjectPickerModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int activePosition READ activePosition NOTIFY activePositionChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(bool noMatches READ noMatches NOTIFY listChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY valueChanged)
    Q_PROPERTY(QString projectName READ projectName NOTIFY valueChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY valueChanged)
    Q_PROPERTY(QString color READ color NOTIFY valueChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY valueChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString searchName READ searchName CONSTANT)

public:
    using OnChosen = std::function<void(const PickerValue&)>;

    explicit ProjectPickerModel(bool projectsOnly, QObject* parent = nullptr);

    // Options equal to the current ones change nothing. New ones keep the query, and keep the
    // highlighted option active when the new list still shows it.
    void setOptions(std::vector<PickerOption> options, std::vector<double> scores);
    // What the button shows; none (or a value without an option) shows the placeholder.
    void setValue(const std::optional<PickerValue>& value);
    void setOnChosen(OnChosen onChosen) { onChosen_ = std::move(onChosen); }

    [[nodiscard]] const std::vector<PickerOption>& options() const { return options_; }
    [[nodiscard]] const std::vector<double>& scores() const { return scores_; }

    [[nodiscard]] bool open() const { return open_; }
    [[nodiscard]] QString query() const { return query_; }
    void setQuery(const QString& query);
    [[nodiscard]] int activePosition() const { return cursor_.active(); }
    [[nodiscard]] QObject* rows() { return &rows_; }
    [[nodiscard]] PickerRowsModel& rowsModel() { return rows_; }
    // The dropdown row that shows a keyboard position, for scrolling it into view; -1 for none.
    Q_INVOKABLE int rowOfPosition(int position) const { return rows_.rowOfPosition(position); }
    [[nodiscard]] bool noMatches() const { return list_.empty(); }
    [[nodiscard]] bool hasValue() const { return shown_.has_value(); }
    [[nodiscard]] QString projectName() const;
    [[nodiscard]] QString detail() const;
    [[nodiscard]] QString color() const;
    [[nodiscard]] QString tooltip() const;
    [[nodiscard]] QString placeholder() const;
    [[nodiscard]] QString searchPlaceholder() const;
    [[nodiscard]] QString searchName() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void close();
    Q_INVOKABLE void down();
    Q_INVOKABLE void up();
    // Enter: chooses the option at the active position; false when there is none.
    Q_INVOKABLE bool enter();
    // A key of the search field: Down, Up and Enter move in the list or choose; true for those.
    Q_INVOKABLE bool pressKey(int key);
    Q_INVOKABLE void hover(int position);
    Q_INVOKABLE void choose(int position);

Q_SIGNALS:
    void openChanged();
    void queryChanged();
    void activePositionChanged();
    void listChanged();
    void valueChanged();
    void chosen(const QString& projectId, const QString& taskId, bool billable);

private:
    // Builds the list for the current options and query; the option at `keep` stays active
    // when the new list still shows it, else the first position is.
    void rebuild(const std::optional<PickerSpot>& keep = std::nullopt);
    void setActive(const std::function<void()>& move);
    void setOpen(bool open);
    [[nodiscard]] const PickerOption* shownOption() const;

    bool projectsOnly_;
    std::vector<PickerOption> options_;
    std::vector<double> scores_;
    std::optional<std::size_t> shown_;
    std::optional<PickerValue> value_;
    PickerList list_;
    PickerRowsModel rows_;
    PickerCursor cursor_;
    bool open_ = false;
    QString query_;
    OnChosen onChosen_;
};

} // namespace wrenfold::ui
