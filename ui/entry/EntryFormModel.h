#pragma once

#include "ui/entry/EntryForm.h"
#include "ui/entry/ProjectPickerModel.h"
#include "ui/workitems/WorkItemSuggestionsModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace wrenfold::ui {

// The entry form of the day view's top panel: start a timer, or add time with a duration.
class EntryFormModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* picker READ picker CONSTANT)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY textsChanged)
    Q_PROPERTY(QString durationText READ durationText WRITE setDurationText NOTIFY textsChanged)
    Q_PROPERTY(bool addMode READ addMode NOTIFY textsChanged)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY textsChanged)
    Q_PROPERTY(QString submitIcon READ submitIcon NOTIFY textsChanged)
    Q_PROPERTY(bool addOnly READ addOnly CONSTANT)
    Q_PROPERTY(bool showsHintLine READ showsHintLine NOTIFY textsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY textsChanged)
    Q_PROPERTY(QString error READ error NOTIFY textsChanged)
    Q_PROPERTY(QObject* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(bool notesFocused READ notesFocused WRITE setNotesFocused NOTIFY notesFocusedChanged)
    Q_PROPERTY(bool suggestionsShown READ suggestionsShown NOTIFY suggestionsShownChanged)
    Q_PROPERTY(bool linked READ linked NOTIFY linkChanged)
    Q_PROPERTY(int linkedNumber READ linkedNumber NOTIFY linkChanged)
    Q_PROPERTY(QString linkedTitle READ linkedTitle NOTIFY linkChanged)
    Q_PROPERTY(QString notesPlaceholder READ notesPlaceholder NOTIFY linkChanged)

public:
    EntryFormModel(EntryDispatcher& store, std::string day, std::string today, bool addOnly, QObject* parent = nullptr);

    void setChoices(std::vector<PickerOption> options, std::vector<double> scores);
    void setDay(std::string day, std::string today);

    [[nodiscard]] QObject* picker() { return &picker_; }
    [[nodiscard]] ProjectPickerModel& pickerModel() { return picker_; }
    [[nodiscard]] QString notes() const { return QString::fromStdString(form_.notes()); }
    void setNotes(const QString& notes);
    [[nodiscard]] QString durationText() const { return QString::fromStdString(form_.durationText()); }
    void setDurationText(const QString& text);
    [[nodiscard]] bool addMode() const { return form_.mode() == EntryForm::Mode::Add; }
    [[nodiscard]] QString submitLabel() const;
    [[nodiscard]] QString submitIcon() const;
    [[nodiscard]] bool addOnly() const { return form_.addOnly(); }
    [[nodiscard]] bool showsHintLine() const { return form_.showsHintLine(); }
    [[nodiscard]] QString hint() const { return QString::fromStdString(form_.hint()); }
    [[nodiscard]] QString error() const { return QString::fromStdString(form_.error()); }

    // Work items to suggest under the notes and link: loaded through `source` for as long as the
    // form lives; `bootstrap` reads the workspace when a picked item may move the picker.
    void attachWorkItems(WorkItemSource& source, std::function<const nlohmann::json&()> bootstrap);
    // Whose work items an empty notes field suggests.
    void setWorkItemUser(std::optional<std::string> userId) { suggestions_.setUserId(std::move(userId)); }
    [[nodiscard]] QObject* suggestions() { return &suggestions_; }
    [[nodiscard]] WorkItemSuggestionsModel& suggestionsModel() { return suggestions_; }
    [[nodiscard]] bool notesFocused() const { return notesFocused_; }
    void setNotesFocused(bool focused);
    // Under the notes while they have the keyboard, nothing is linked and something matches.
    [[nodiscard]] bool suggestionsShown() const { return notesFocused_ && !linked_ && suggestions_.count() > 0; }
    [[nodiscard]] bool linked() const { return linked_.has_value(); }
    [[nodiscard]] int linkedNumber() const { return linked_ ? static_cast<int>(linked_->number) : 0; }
    [[nodiscard]] QString linkedTitle() const { return linked_ ? QString::fromStdString(linked_->title) : QString(); }
    [[nodiscard]] const std::optional<LinkedWorkItem>& linkedWorkItem() const { return linked_; }
    [[nodiscard]] QString notesPlaceholder() const;
    // Up, Down and Enter in the notes field; true when the suggestions used the key.
    Q_INVOKABLE bool notesKey(int key);
    // "Unlink task": the notes stay as they are.
    Q_INVOKABLE void unlink();

    // The button or Enter in a field.
    Q_INVOKABLE void submit();
    // "Cancel" of the add-only form.
    Q_INVOKABLE void cancel() { Q_EMIT done(); }

    // Asks for the keyboard in the notes field; a form whose screen is not built yet takes
    // it when it appears.
    void requestNotesFocus() {
        notesFocusPending_ = true;
        Q_EMIT focusNotesRequested();
    }
    // True once per request.
    Q_INVOKABLE bool takeNotesFocus() { return std::exchange(notesFocusPending_, false); }

Q_SIGNALS:
    void textsChanged();
    // An accepted submit or Cancel: the day view closes an add-only form.
    void done();
    // The day view asks for the keyboard in the notes field (the popover was shown).
    void focusNotesRequested();
    void linkChanged();
    void notesFocusedChanged();
    void suggestionsShownChanged();

private:
    void link(const WorkItem& item);
    void setLinked(std::optional<LinkedWorkItem> linked);
    void updateSuggestionsShown();

    EntryDispatcher& store_;
    EntryForm form_;
    ProjectPickerModel picker_{false};
    bool notesFocusPending_ = false;
    WorkItemSuggestionsModel suggestions_;
    std::function<const nlohmann::json&()> bootstrap_;
    std::optional<LinkedWorkItem> linked_;
    bool notesFocused_ = false;
    bool suggestionsShown_ = false;
};

} // namespace wrenfold::ui
