#pragma once

#include "ui/bridge/ShellApi.h"
#include "ui/expense/DayExpenseList.h"
#include "ui/expense/ExpenseEditorModel.h"
#include "ui/expense/ExpenseServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <string>

namespace wrenfold::ui {

// The day's expenses under the entries, and the expense editor they open: one list per day
// view, following its shown day; a fresh editor for each opening.
class ExpenseSectionModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString total READ total NOTIFY changed)
    // Each: id, color, mainText, categoryText, tooltip, projectLine, invoiced, hasReceipt, amount.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QObject* editor READ editor NOTIFY editorChanged)

public:
    using WorkspaceReader = std::function<ExpenseWorkspace()>;

    ExpenseSectionModel(ExpenseServices& services, ShellApi& shell, WorkspaceReader workspace,
                        QObject* parent = nullptr);

    void showDay(const std::string& day) { list_.showDay(day); }
    void reload() { list_.reload(); }
    [[nodiscard]] bool shown() const { return list_.hasExpenses(); }
    [[nodiscard]] QString total() const { return total_; }
    [[nodiscard]] QVariantList rows() const { return rows_; }
    [[nodiscard]] QObject* editor() const { return editor_; }
    [[nodiscard]] ExpenseEditorModel* editorModel() const { return editor_; }

    // A row: the editor for that expense, with only its date as the default.
    Q_INVOKABLE void open(const QString& expenseId);
    // A new expense with the day view's defaults.
    void openNew(const ExpenseDefaults& defaults);
    Q_INVOKABLE void closeEditor();
    // Escape or the back button: closes the editor, unless a save waits for its answer.
    void dismissEditor();

Q_SIGNALS:
    void changed();
    void editorChanged();

private:
    void listChanged();
    void openEditor(std::optional<Expense> expense, ExpenseDefaults defaults);

    ExpenseServices& services_;
    ShellApi& shell_;
    WorkspaceReader workspace_;
    DayExpenseList list_;
    QString total_;
    QVariantList rows_;
    QPointer<ExpenseEditorModel> editor_;
};

} // namespace wrenfold::ui
