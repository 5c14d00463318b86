import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// One entry of the shown day, with its editor under it while open. `view` is the day view's
// model; the row's values come from the rows model. The row knows its height as soon as it is
// created (no positioner decides it later), so the list creates only the rows that fit.
Item {
    id: row
    required property var view
    required property string entryId
    required property string projectName
    required property string taskName
    required property string projectColor
    required property string notes
    required property bool billable
    required property string lockLabel
    required property bool running
    required property string duration
    required property bool opensEditor
    required property bool startAgain
    required property string timerAction
    required property bool editing
    width: ListView.view ? ListView.view.width : parent.width
    height: body.height + editorLoader.height + 1
    // The list keeps rows scrolled away for the next ones; one kept aside still holds the
    // values of the row it showed last, so it is hidden until it shows another.
    ListView.onPooled: row.visible = false
    ListView.onReused: row.visible = true

    Rectangle {
        id: body
        objectName: "entryRow-" + row.entryId
        width: parent.width
        height: projectText.implicitHeight + (row.notes !== "" ? notesText.implicitHeight + 2 : 0) + 2
                + billableText.implicitHeight + 16
        color: row.editing ? Theme.subtle : hover.containsMouse && row.opensEditor ? Theme.subtle : "transparent"
        activeFocusOnTab: true
        // A locked entry opens nothing: it reads as a list item, not a button.
        Accessible.role: row.opensEditor ? Accessible.Button : Accessible.ListItem
        Accessible.name: row.projectName + (row.taskName !== "" ? " · " + row.taskName : "") + ", " + row.duration
        border.width: activeFocus ? 2 : 0
        border.color: Theme.accent
        Keys.onReturnPressed: if (row.opensEditor) row.view.toggleEditor(row.entryId)
        Keys.onEnterPressed: if (row.opensEditor) row.view.toggleEditor(row.entryId)
        Keys.onSpacePressed: if (row.opensEditor) row.view.toggleEditor(row.entryId)

        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: row.opensEditor ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: {
                body.forceActiveFocus()
                if (row.opensEditor) row.view.toggleEditor(row.entryId)
            }
        }

        ColorDot {
            id: dot
            x: 14
            y: 14
            tint: row.projectColor
        }
        Column {
            id: content
            anchors.left: dot.right
            anchors.leftMargin: 10
            anchors.right: durationLabel.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Row {
                width: parent.width
                spacing: 0
                UiText {
                    id: projectText
                    objectName: "entryProject-" + row.entryId
                    text: row.projectName
                    font.weight: Font.Medium
                    // Both are cut when both are long: the task type to under half the line.
                    width: Math.max(0, Math.min(implicitWidth, parent.width
                                                - (taskText.visible ? Math.min(taskText.implicitWidth, parent.width * 0.45) : 0)))
                }
                UiText {
                    id: taskText
                    objectName: "entryTask-" + row.entryId
                    visible: row.taskName !== ""
                    text: " · " + row.taskName
                    color: Theme.muted
                    width: Math.max(0, Math.min(implicitWidth, parent.width - projectText.width))
                }
            }
            UiText {
                id: notesText
                objectName: "entryNotes-" + row.entryId
                visible: row.notes !== ""
                width: parent.width
                text: row.notes
                font.pixelSize: Theme.smallFontSize + 1
                color: Theme.muted
                ToolTip.text: row.notes
                ToolTip.visible: notesHover.containsMouse
                ToolTip.delay: 600
                MouseArea { id: notesHover; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
            }
            Row {
                spacing: 4
                UiText {
                    id: billableText
                    text: row.billable ? "Billable" : "Non-billable"
                    font.pixelSize: 10
                    color: row.billable ? Theme.accentInk : Theme.faint
                }
                Icon {
                    visible: row.lockLabel !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock"
                    size: 10
                    color: Theme.faint
                }
                UiText {
                    objectName: "entryLock-" + row.entryId
                    visible: row.lockLabel !== ""
                    text: row.lockLabel
                    font.pixelSize: 10
                    color: Theme.faint
                }
            }
        }
        UiText {
            id: durationLabel
            objectName: "entryDuration-" + row.entryId
            anchors.right: actions.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.duration
            font.family: Theme.monoFamily
            font.weight: row.running ? Font.Medium : Font.Normal
            color: row.running ? Theme.accentInk : Theme.ink
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            // One button's width even with none (a locked entry of today), so that durations
            // stay in one column.
            width: Math.max(26, implicitWidth)
            spacing: 4
            RoundButton {
                objectName: "startAgain-" + row.entryId
                visible: row.startAgain
                width: 26
                height: 26
                padding: 0
                Accessible.name: "Start again today"
                ToolTip.text: "Start again today"
                ToolTip.visible: hovered
                ToolTip.delay: 500
                onClicked: row.view.startAgain(row.entryId)
                contentItem: Item { Icon { anchors.centerIn: parent; name: "rotate-ccw"; size: 13; color: Theme.muted } }
                background: Rectangle {
                    radius: 13
                    color: "transparent"
                    border.color: Theme.line
                    FocusRing { control: parent.parent }
                }
            }
            RoundButton {
                id: timerButton
                objectName: "timerAction-" + row.entryId
                visible: row.timerAction !== ""
                readonly property bool stops: row.timerAction === "stop"
                width: 26
                height: 26
                padding: 0
                Accessible.name: stops ? "Stop timer" : "Continue timer"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                ToolTip.delay: 500
                onClicked: stops ? row.view.stopEntry(row.entryId) : row.view.continueEntry(row.entryId)
                contentItem: Item {
                    // A solid square, as the timer card's stop button draws it.
                    Rectangle {
                        objectName: "stopSquare"
                        visible: timerButton.stops
                        anchors.centerIn: parent
                        width: 9
                        height: 9
                        radius: 2
                        color: "white"
                    }
                    Icon {
                        visible: !timerButton.stops
                        anchors.centerIn: parent
                        name: "play"
                        size: 11
                        color: Theme.muted
                    }
                }
                background: Rectangle {
                    radius: 13
                    color: parent.stops ? Theme.accent : "transparent"
                    border.color: parent.stops ? Theme.accent : Theme.line
                    FocusRing { control: timerButton }
                }
            }
        }
    }

    Loader {
        id: editorLoader
        objectName: "entryEditorLoader-" + row.entryId
        y: body.height
        active: row.editing && row.view.editor !== null
        visible: active
        width: parent.width
        sourceComponent: EntryEditor {
            width: row.width
            editor: row.view.editor
            view: row.view
        }
    }

    Rectangle { y: body.height + editorLoader.height; width: parent.width; height: 1; color: Theme.line }
}
