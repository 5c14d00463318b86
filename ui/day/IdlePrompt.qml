import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The alert after a return from idle while the timer ran: covers the whole popover with a
// dimmed backdrop.
Rectangle {
    id: prompt
    required property var view
    objectName: "idlePrompt"
    readonly property var texts: view.idleTexts
    color: Qt.rgba(0, 0, 0, Theme.dark ? 0.55 : 0.35)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: texts.length > 0 ? texts[0] : ""
    onVisibleChanged: if (visible) stopButton.forceActiveFocus()
    Component.onCompleted: if (visible) stopButton.forceActiveFocus()

    // Modal: nothing under it takes clicks or the wheel.
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel => wheel.accepted = true }

    Rectangle {
        anchors.centerIn: parent
        width: parent.width - 40
        height: column.implicitHeight + 32
        radius: 12
        color: Theme.popover
        border.color: Theme.line

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10
            UiText {
                objectName: "idleTitle"
                width: parent.width
                text: prompt.texts.length > 0 ? prompt.texts[0] : ""
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            UiText {
                objectName: "idleMessage"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                color: Theme.muted
                text: prompt.texts.length > 0
                      ? escaped(prompt.texts[1]) + "<b>" + escaped(prompt.texts[2]) + "</b>" + escaped(prompt.texts[3]) : ""
                function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
            }
            UiButton {
                id: stopButton
                objectName: "idleStop"
                // The prompt is modal: Tab and Shift+Tab go round its three choices only.
                KeyNavigation.tab: keepGoing
                KeyNavigation.backtab: continueAnyway
                width: parent.width
                kind: "primary"
                text: prompt.texts.length > 0 ? prompt.texts[4] : ""
                onClicked: prompt.view.answerIdle(0)
            }
            UiButton {
                id: keepGoing
                objectName: "idleKeepGoing"
                KeyNavigation.tab: continueAnyway
                KeyNavigation.backtab: stopButton
                width: parent.width
                kind: "plain"
                text: prompt.texts.length > 0 ? prompt.texts[5] : ""
                onClicked: prompt.view.answerIdle(1)
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.width: keepGoing.visualFocus ? 2 : 1
                    border.color: keepGoing.visualFocus ? Theme.accent : Theme.line
                }
            }
            UiButton {
                id: continueAnyway
                objectName: "idleContinue"
                KeyNavigation.tab: stopButton
                KeyNavigation.backtab: keepGoing
                width: parent.width
                kind: "plain"
                text: prompt.texts.length > 0 ? prompt.texts[6] : ""
                onClicked: prompt.view.answerIdle(2)
            }
            UiText {
                width: parent.width
                wrapMode: Text.Wrap
                text: prompt.texts.length > 0 ? prompt.texts[7] : ""
                font.pixelSize: 11
                color: Theme.faint
            }
        }
    }
}
