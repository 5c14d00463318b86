#pragma once

#include "core/Money.h"
#include "ui/bridge/ShellApi.h"
#include "ui/entry/ProjectPickerModel.h"
#include "ui/expense/ChooserHold.h"
#include "ui/expense/ExpenseEditor.h"
#include "ui/expense/ExpenseServices.h"
#include "ui/workitems/WorkItemSuggestionsModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class QMimeData;

namespace wrenfold::ui {

// The expense editor for QML: every rule is in ExpenseEditor; this adds the project picker,
// the file chooser with its hold on the popover, pasting, the receipt's thumbnail and the texts.
class ExpenseEditorModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString dialogName READ dialogName CONSTANT)
    Q_PROPERTY(QString byline READ byline CONSTANT)
    Q_PROPERTY(bool existing READ existing CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
    Q_PROPERTY(bool invoiced READ invoiced CONSTANT)
    Q_PROPERTY(QString readOnlyReason READ readOnlyReason CONSTANT)
    Q_PROPERTY(QString amountPlaceholder READ amountPlaceholder CONSTANT)
    Q_PROPERTY(bool canDelete READ canDelete CONSTANT)
    Q_PROPERTY(QString currency READ currency CONSTANT)
    Q_PROPERTY(QObject* picker READ picker CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(bool hasLinkedWorkItem READ hasLinkedWorkItem NOTIFY changed)
    Q_PROPERTY(int linkedNumber READ linkedNumber NOTIFY changed)
    Q_PROPERTY(QString linkedTitle READ linkedTitle NOTIFY changed)
    Q_PROPERTY(bool searchAvailable READ searchAvailable CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    // The work items of the chosen project that match the search, with the keyboard's active row.
    Q_PROPERTY(QObject* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY changed)
    // The date field's text: as typed until the field is left, then the date kept.
    Q_PROPERTY(QString date READ date WRITE setDate NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(QStringList categoryChips READ categoryChips NOTIFY changed)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY changed)
    Q_PROPERTY(bool billableAllowed READ billableAllowed NOTIFY changed)
    Q_PROPERTY(bool billableChecked READ billableChecked NOTIFY changed)
    Q_PROPERTY(QString billableNote READ billableNote NOTIFY changed)
    Q_PROPERTY(QString billableTip READ billableTip NOTIFY changed)
    Q_PROPERTY(bool receiptShown READ receiptShown NOTIFY changed)
    Q_PROPERTY(QString receiptName READ receiptName NOTIFY changed)
    Q_PROPERTY(bool receiptIsNew READ receiptIsNew NOTIFY changed)
    // A data: URL of the new file's thumbnail; empty when there is none to show.
    Q_PROPERTY(QString receiptThumbnail READ receiptThumbnail NOTIFY changed)
    Q_PROPERTY(bool receiptIsPdf READ receiptIsPdf NOTIFY changed)
    Q_PROPERTY(QString pasteHint READ pasteHint CONSTANT)

public:
    static constexpr int kCategoryLimit = 60;
    static constexpr int kNotesLimit = 5000;

    ExpenseEditorModel(ExpenseServices& services, ShellApi& shell, std::optional<Expense> expense,
                       ExpenseDefaults defaults, ExpenseWorkspace workspace, QObject* parent = nullptr);
    ~ExpenseEditorModel() override;

    [[nodiscard]] ExpenseEditor& rules() { return editor_; }
    [[nodiscard]] ProjectPickerModel& pickerModel() { return picker_; }

    [[nodiscard]] QString title() const { return qs(editor_.title()); }
    [[nodiscard]] QString dialogName() const { return qs(editor_.dialogName()); }
    [[nodiscard]] QString byline() const { return qs(editor_.byline()); }
    [[nodiscard]] bool existing() const { return editor_.existing(); }
    [[nodiscard]] bool readOnly() const { return editor_.readOnly(); }
    [[nodiscard]] bool invoiced() const { return editor_.invoiced(); }
    [[nodiscard]] QString readOnlyReason() const { return qs(editor_.readOnlyReason()); }
    [[nodiscard]] QString amountPlaceholder() const { return qs(wrenfold::amountPlaceholder()); }
    [[nodiscard]] bool canDelete() const { return editor_.canDelete(); }
    [[nodiscard]] QString currency() const { return qs(editor_.currency()); }
    [[nodiscard]] QObject* picker() { return &picker_; }
    [[nodiscard]] bool saving() const { return editor_.saving(); }
    [[nodiscard]] bool controlsEnabled() const { return !editor_.readOnly() && !editor_.saving(); }
    [[nodiscard]] QString error() const { return qs(editor_.error()); }
    [[nodiscard]] QString deleteLabel() const;
    [[nodiscard]] QString submitLabel() const;
    [[nodiscard]] QString closeLabel() const;
    [[nodiscard]] bool hasLinkedWorkItem() const { return editor_.linkedWorkItem().has_value(); }
    [[nodiscard]] int linkedNumber() const;
    [[nodiscard]] QString linkedTitle() const;
    [[nodiscard]] bool searchAvailable() const { return services_.workItems != nullptr; }
    [[nodiscard]] QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    [[nodiscard]] QObject* suggestions() { return &suggestions_; }
    [[nodiscard]] WorkItemSuggestionsModel& suggestionsModel() { return suggestions_; }
    [[nodiscard]] QString amountText() const { return qs(editor_.amountText()); }
    void setAmountText(const QString& text) { editor_.setAmountText(text.toStdString()); }
    [[nodiscard]] QString date() const { return qs(editor_.dateText()); }
    void setDate(const QString& date) { editor_.setDate(date.toStdString()); }
    [[nodiscard]] QString category() const { return qs(editor_.category()); }
    void setCategory(const QString& text);
    [[nodiscard]] QStringList categoryChips() const;
    [[nodiscard]] QString notes() const { return qs(editor_.notes()); }
    void setNotes(const QString& text);
    [[nodiscard]] bool billableAllowed() const { return editor_.billableAllowed(); }
    [[nodiscard]] bool billableChecked() const { return editor_.billableShown(); }
    [[nodiscard]] QString billableNote() const;
    [[nodiscard]] QString billableTip() const;
    [[nodiscard]] bool receiptShown() const { return editor_.receiptShown(); }
    [[nodiscard]] QString receiptName() const { return qs(editor_.receiptName()); }
    [[nodiscard]] bool receiptIsNew() const { return editor_.newReceipt().has_value(); }
    [[nodiscard]] QString receiptThumbnail() const { return thumbnail_; }
    [[nodiscard]] bool receiptIsPdf() const;
    [[nodiscard]] QString pasteHint() const;
    [[nodiscard]] bool chooserHeld() const { return hold_.held(); }

    Q_INVOKABLE void save();
    // A key anywhere in the editor, before the focused field takes it: Ctrl+Enter saves, and a
    // paste of a file takes it as the receipt. True when the editor used the key.
    Q_INVOKABLE bool pressKey(int key, int modifiers);
    Q_INVOKABLE void pressDelete();
    Q_INVOKABLE void close();
    // The editor is closing: the popover may hide again at once.
    void releaseChooserHold() { hold_.release(); }
    Q_INVOKABLE void amountLeft() { editor_.amountLeft(); }
    Q_INVOKABLE void dateLeft() { editor_.dateLeft(); }
    Q_INVOKABLE void chooseChip(const QString& category) { setCategory(category); }
    Q_INVOKABLE void setBillable(bool billable) { editor_.setBillable(billable); }
    Q_INVOKABLE void unlinkWorkItem() { editor_.unlinkWorkItem(); }
    // A key in the task search field: the editor's own keys first (Ctrl+Enter saves there too),
    // then Down, Up and Enter for the suggestions; true when one of them used the key.
    Q_INVOKABLE bool searchKey(int key, int modifiers);
    Q_INVOKABLE void removeReceipt();
    Q_INVOKABLE void openReceiptOnWeb();
    // Opens the system's file chooser, holding the popover open meanwhile.
    Q_INVOKABLE void openChooser();
    // A paste anywhere in the editor: takes the clipboard's first accepted file as the receipt.
    // False (the paste goes on as usual) when it holds none, or when the editor is read-only.
    Q_INVOKABLE bool paste();
    bool takePaste(const QMimeData& data);
    // A file from the chooser or a paste, by path.
    void takeReceiptFile(const QString& path);

Q_SIGNALS:
    void changed();
    void closed();
    void saved();
    void focusAmountRequested();

private:
    static QString qs(const std::string& text) { return QString::fromStdString(text); }
    void fieldsChanged();
    void chooserAnswered(const std::optional<std::string>& path);
    void offer(const QString& name, const QString& mediaType, qint64 size,
               const std::function<std::optional<std::string>()>& read);
    // The preview of a newly chosen image; dropped whenever the file changes.
    void refreshThumbnail();

    ExpenseServices& services_;
    ShellApi& shell_;
    ExpenseEditor editor_;
    ProjectPickerModel picker_{true};
    WorkItemSuggestionsModel suggestions_;
    QString searchText_;
    ChooserHold hold_;
    QString thumbnail_;
    // Answers of a chooser still open when the editor goes are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace wrenfold::ui
