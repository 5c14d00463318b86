import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import "../entry"
import Wrenfold

// The running timer: what it tracks, its elapsed time and the stop button.
Rectangle {
    id: card
    required property var view
    objectName: "timerCard"
    implicitHeight: Math.max(info.implicitHeight, 40) + 20
    radius: 10
    color: Theme.accentSoft

    Column {
        id: info
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: elapsed.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            ColorDot { anchors.verticalCenter: parent.verticalCenter; tint: card.view.timerColor }
            UiText {
                id: project
                objectName: "timerProject"
                text: card.view.timerProject
                font.weight: Font.Medium
                width: Math.min(implicitWidth, parent.width - 14 - task.width)
            }
            UiText {
                id: task
                objectName: "timerTask"
                visible: text !== ""
                text: card.view.timerTask
                color: Theme.muted
                width: Math.min(implicitWidth, parent.width * 0.45)
            }
        }
        UiText {
            objectName: "timerNotes"
            visible: card.view.timerNotes !== ""
            width: parent.width
            text: card.view.timerNotes
            color: Theme.muted
            ToolTip.text: card.view.timerNotes
            ToolTip.visible: notesHover.containsMouse
            ToolTip.delay: 600
            MouseArea { id: notesHover; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
        }
        UiText {
            id: onDay
            objectName: "timerOnDay"
            visible: card.view.timerOnDay !== ""
            text: card.view.timerOnDay
            font.pixelSize: Theme.smallFontSize
            font.underline: dayLink.containsMouse || activeFocus
            color: Theme.accentInk
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: card.view.showTimerDay()
            Keys.onReturnPressed: card.view.showTimerDay()
            Keys.onEnterPressed: card.view.showTimerDay()
            Keys.onSpacePressed: card.view.showTimerDay()
            MouseArea {
                id: dayLink
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: card.view.showTimerDay()
            }
        }
    }

    UiText {
        id: elapsed
        objectName: "timerElapsed"
        anchors.right: stop.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: card.view.timerElapsed
        font.family: Theme.monoFamily
        font.pixelSize: 24
        font.weight: Font.Medium
        color: Theme.accentInk
    }

    RoundButton {
        id: stop
        objectName: "stopButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        Accessible.name: "Stop timer"
        ToolTip.text: "Stop timer"
        ToolTip.visible: hovered
        ToolTip.delay: 500
        onClicked: card.view.stopTimer()
        contentItem: Item { Rectangle { anchors.centerIn: parent; width: 11; height: 11; radius: 2; color: "white" } }
        background: Rectangle {
            radius: 18
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, stop.down ? 0.8 : 1)
            FocusRing { control: stop }
        }
    }
}
