import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../toolkit"
import "../workitems"
import Wrenfold

// The entry form: project and task, notes, an optional duration, and Start or Add.
Column {
    id: entryForm
    required property var form
    spacing: 8

    Connections {
        target: entryForm.form
        function onFocusNotesRequested() { if (entryForm.form.takeNotesFocus()) notes.forceActiveFocus() }
    }
    Component.onCompleted: {
        if (form.addOnly) duration.forceActiveFocus()
        else if (form.takeNotesFocus()) notes.forceActiveFocus()
    }

    ProjectPicker {
        width: parent.width
        model: entryForm.form.picker
        z: 2
    }

    RowLayout {
        width: parent.width
        spacing: 6
        FormField {
            id: notes
            objectName: "notesField"
            Layout.fillWidth: true
            value: entryForm.form.notes
            placeholderText: entryForm.form.notesPlaceholder
            Accessible.name: "Notes"
            AccessibleExtra.popup: suggestionList
            AccessibleExtra.popupShown: entryForm.form.suggestionsShown
            onEdited: text => entryForm.form.notes = text
            onAccepted: entryForm.form.submit()
            onActiveFocusChanged: entryForm.form.notesFocused = activeFocus
            // Up, Down and Enter go to the suggestions first; Enter without an active row submits.
            Keys.onPressed: event => { if (entryForm.form.notesKey(event.key)) event.accepted = true }
        }
        FormField {
            id: duration
            objectName: "durationField"
            Layout.preferredWidth: 56
            monospace: true
            horizontalAlignment: TextInput.AlignHCenter
            value: entryForm.form.durationText
            placeholderText: "0:00"
            Accessible.name: "Duration (leave empty to start a timer)"
            ToolTip.text: "Leave empty to start a timer"
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onEdited: text => entryForm.form.durationText = text
            onAccepted: entryForm.form.submit()
        }
        UiButton {
            objectName: "submitButton"
            Layout.preferredWidth: 72
            implicitHeight: 32
            leftPadding: 4
            kind: "primary"
            iconName: entryForm.form.submitIcon
            iconFilled: entryForm.form.submitIcon === "play"
            text: entryForm.form.submitLabel
            onClicked: entryForm.form.submit()
        }
    }

    WorkItemSuggestionList {
        id: suggestionList
        objectName: "workItemSuggestions"
        visible: entryForm.form.suggestionsShown
        width: parent.width
        model: entryForm.form.suggestions
    }

    LinkedWorkItemLine {
        objectName: "linkedWorkItem"
        visible: entryForm.form.linked
        number: entryForm.form.linkedNumber
        onUnlink: entryForm.form.unlink()
    }

    RowLayout {
        visible: entryForm.form.showsHintLine
        width: parent.width
        UiText {
            objectName: "formHint"
            Layout.fillWidth: true
            text: entryForm.form.hint
            font.pixelSize: Theme.smallFontSize
            color: Theme.muted
        }
        UiButton {
            objectName: "cancelButton"
            visible: entryForm.form.addOnly
            kind: "plain"
            implicitHeight: 22
            text: "Cancel"
            font.pixelSize: Theme.smallFontSize
            onClicked: entryForm.form.cancel()
        }
    }

    UiText {
        objectName: "formError"
        visible: entryForm.form.error !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: entryForm.form.error
        color: Theme.danger
        font.pixelSize: Theme.smallFontSize + 1
    }
}
