import QtQuick
import "../toolkit"
import Wrenfold

// The store's notices as cards, newest last; a click on a card dismisses it. Only the cards
// take clicks: the gaps between them reach the list below.
Column {
    id: stack
    required property MainViewModel vm
    spacing: 6

    Repeater {
        model: stack.vm.notices
        delegate: Rectangle {
            id: card
            required property string noticeId
            required property string message
            required property string tone
            objectName: "noticeCard"
            width: stack.width
            height: text.implicitHeight + 16
            radius: 8
            color: Theme.popover
            border.color: activeFocus ? Theme.accent : Theme.line
            border.width: activeFocus ? 2 : 1
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: message
            Accessible.onPressAction: stack.vm.dismissNotice(card.noticeId)
            Keys.onReturnPressed: stack.vm.dismissNotice(card.noticeId)
            Keys.onEnterPressed: stack.vm.dismissNotice(card.noticeId)
            Keys.onSpacePressed: stack.vm.dismissNotice(card.noticeId)

            // A change that met a newer one is worth a look, not an alarm: amber; a refusal: danger.
            Rectangle {
                objectName: "noticeMark"
                width: 3
                radius: 1.5
                color: card.tone === "conflict" ? Theme.amber : Theme.danger
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
            }
            UiText {
                id: text
                objectName: "noticeText"
                text: card.message
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontSize - 1
                anchors { left: parent.left; right: dismissMark.left; verticalCenter: parent.verticalCenter
                          leftMargin: 16; rightMargin: 8 }
            }
            // The whole card dismisses; the cross says so.
            Icon {
                id: dismissMark
                objectName: "noticeDismiss"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 10 }
                name: "x"
                size: 12
                color: mouse.containsMouse ? Theme.ink : Theme.faint
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: stack.vm.dismissNotice(card.noticeId)
            }
        }
    }
}
