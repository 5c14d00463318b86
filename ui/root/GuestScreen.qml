import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// A guest has no time to track: a pointer to the web app's tasks, and the footer.
Item {
    id: guest
    required property MainViewModel vm
    // The account group of the footer (workspace and sign-out buttons).
    property alias footerTrailing: trailingSlot.data

    Column {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                  verticalCenterOffset: -20; leftMargin: 32; rightMargin: 32 }
        spacing: 10

        UiText {
            objectName: "guestHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: guest.vm.guestHeading
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        UiText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.muted
            text: "Guests follow their projects' tasks and chat with the team. There's no time to track here."
        }
        Item { width: 1; height: 4 }
        Button {
            id: openTasks
            objectName: "openTasksButton"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitHeight: 32
            leftPadding: 14
            rightPadding: 14
            hoverEnabled: true
            text: " Open your tasks"
            Accessible.name: "Open your tasks"
            onClicked: guest.vm.openWebApp("/app/tasks")
            contentItem: Row {
                spacing: 2
                Icon {
                    name: "external-link"
                    size: 13
                    color: Theme.popover
                    anchors.verticalCenter: parent.verticalCenter
                }
                UiText {
                    text: openTasks.text
                    color: Theme.popover
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: 8
                color: openTasks.down ? Qt.lighter(Theme.ink, 1.3) : openTasks.hovered ? Qt.lighter(Theme.ink, 1.15) : Theme.ink
            }
        }
    }

    Item {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 40
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.line
        }
        Row {
            id: trailingSlot
            spacing: 4
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        }
    }
}
