#include "ui/expense/ExpenseSectionModel.h"

#include "ui/expense/ExpenseSection.h"

namespace wrenfold::ui {

ExpenseSectionModel::ExpenseSectionModel(ExpenseServices& services, ShellApi& shell, WorkspaceReader workspace,
                                         QObject* parent)
    : QObject(parent),
      services_(services),
      shell_(shell),
      workspace_(std::move(workspace)),
      list_(services.requests, [this] { listChanged(); }) {}

void ExpenseSectionModel::listChanged() {
    const auto section = list_.answer() ? expenseSectionView(*list_.answer()) : ExpenseSectionView{};
    total_ = QString::fromStdString(section.total);
    rows_.clear();
    for (const auto& row : section.rows) {
        rows_.append(QVariantMap{{"id", QString::fromStdString(row.id)},
                                 {"color", QString::fromStdString(row.color)},
                                 {"mainText", QString::fromStdString(row.mainText)},
                                 {"categoryText", QString::fromStdString(row.categoryText)},
                                 {"tooltip", QString::fromStdString(row.tooltip)},
                                 {"projectLine", QString::fromStdString(row.projectLine)},
                                 {"invoiced", row.invoiced},
                                 {"hasReceipt", row.hasReceipt},
                                 {"amount", QString::fromStdString(row.amount)}});
    }
    Q_EMIT changed();
}

void ExpenseSectionModel::open(const QString& expenseId) {
    if (const auto* expense = list_.find(expenseId.toStdString())) {
        openEditor(*expense, ExpenseDefaults{std::nullopt, std::nullopt, expense->spentDate});
    }
}

void ExpenseSectionModel::openNew(const ExpenseDefaults& defaults) { openEditor(std::nullopt, defaults); }

void ExpenseSectionModel::openEditor(std::optional<Expense> expense, ExpenseDefaults defaults) {
    closeEditor();
    editor_ = new ExpenseEditorModel(services_, shell_, std::move(expense), std::move(defaults), workspace_(), this);
    connect(editor_, &ExpenseEditorModel::closed, this, &ExpenseSectionModel::closeEditor);
    connect(editor_, &ExpenseEditorModel::saved, this, [this] {
        closeEditor();
        list_.reload();
    });
    Q_EMIT editorChanged();
}

void ExpenseSectionModel::dismissEditor() {
    if (editor_) editor_->close();
}

void ExpenseSectionModel::closeEditor() {
    if (!editor_) return;
    // The editor may be reporting from inside its own call: it goes once control is back.
    editor_->disconnect(this);
    editor_->releaseChooserHold();
    editor_->deleteLater();
    editor_ = nullptr;
    Q_EMIT editorChanged();
}

} // namespace wrenfold::ui
