import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../toolkit"
import Wrenfold

// The inline editor under an entry row.
Column {
    id: entryEditor
    required property var editor
    // The day view, for the expense button; none hides it.
    property var view: null
    spacing: 8
    padding: 10
    Component.onCompleted: durationField.forceActiveFocus()

    ProjectPicker {
        width: parent.width - 20
        model: entryEditor.editor.picker
        z: 2
    }

    RowLayout {
        width: parent.width - 20
        spacing: 8
        Column {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 3
            UiText { text: "Date"; font.pixelSize: Theme.smallFontSize; color: Theme.muted }
            FormField {
                objectName: "editorDate"
                width: parent.width
                value: entryEditor.editor.date
                inputMask: "9999-99-99"
                Accessible.name: "Date"
                onEdited: text => entryEditor.editor.date = text
                onAccepted: entryEditor.editor.save()
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 3
            UiText { text: "Duration"; font.pixelSize: Theme.smallFontSize; color: Theme.muted }
            FormField {
                id: durationField
                objectName: "editorDuration"
                width: parent.width
                monospace: true
                value: entryEditor.editor.durationText
                Accessible.name: "Duration"
                onEdited: text => entryEditor.editor.durationText = text
                onAccepted: entryEditor.editor.save()
            }
        }
    }

    FormField {
        objectName: "editorNotes"
        width: parent.width - 20
        value: entryEditor.editor.notes
        placeholderText: "Notes"
        Accessible.name: "Notes"
        onEdited: text => entryEditor.editor.notes = text
        onAccepted: entryEditor.editor.save()
    }

    UiText {
        objectName: "editorMovesTimer"
        visible: entryEditor.editor.movesRunningTimer
        text: "The timer keeps running on the new date."
        font.pixelSize: Theme.smallFontSize
        color: Theme.muted
    }

    UiText {
        objectName: "editorError"
        visible: entryEditor.editor.error !== ""
        width: parent.width - 20
        wrapMode: Text.Wrap
        text: entryEditor.editor.error
        color: Theme.danger
        font.pixelSize: Theme.smallFontSize + 1
    }

    RowLayout {
        width: parent.width - 20
        UiButton {
            objectName: "editorDelete"
            kind: "danger"
            text: "Delete"
            onClicked: entryEditor.editor.remove()
        }
        UiButton {
            objectName: "editorExpense"
            visible: entryEditor.view !== null && entryEditor.view.expenses !== null
            kind: "plain"
            iconName: "receipt"
            text: " Expense"
            ToolTip.text: "An expense on this project and task"
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onClicked: entryEditor.view.addExpenseFor(entryEditor.editor.entryId)
        }
        Item { Layout.fillWidth: true }
        UiButton {
            objectName: "editorCancel"
            kind: "plain"
            text: "Cancel"
            onClicked: entryEditor.editor.cancel()
        }
        UiButton {
            objectName: "editorSave"
            kind: "primary"
            implicitHeight: 30
            text: "Save"
            onClicked: entryEditor.editor.save()
        }
    }
}
