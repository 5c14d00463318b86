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

            Rectangle {
                width: 3
                radius: 1.5
                color: Theme.danger
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
            }
            UiText {
                id: text
                objectName: "noticeText"
                text: card.message
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontSize - 1
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                          leftMargin: 16; rightMargin: 12 }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: stack.vm.dismissNotice(card.noticeId)
            }
        }
    }
}
