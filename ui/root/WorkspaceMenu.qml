import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The workspace menu, floating above the footer. Only its button, the current row or a new
// main view close it: neither Escape nor a click elsewhere does.
Item {
    id: menu
    required property AccountViewModel account
    objectName: "workspaceMenu"
    visible: account.menuOpen
    implicitHeight: column.implicitHeight + 12

    // A soft shadow under the panel.
    Repeater {
        model: 3
        Rectangle {
            required property int index
            anchors.fill: panel
            anchors.margins: -(index + 1)
            anchors.topMargin: -index
            radius: panel.radius + index + 1
            color: "transparent"
            border.color: Qt.rgba(0, 0, 0, Theme.dark ? 0.22 - index * 0.06 : 0.08 - index * 0.02)
        }
    }
    Rectangle {
        id: panel
        anchors.fill: parent
        radius: 10
        color: Theme.popover
        border.color: Theme.line
    }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 6 }
        spacing: 1

        UiText {
            leftPadding: 8
            topPadding: 2
            bottomPadding: 4
            text: "Workspace"
            color: Theme.faint
            font.pixelSize: Theme.smallFontSize
            font.weight: Font.Medium
        }
        Repeater {
            model: menu.account.workspaces
            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "workspaceRow-" + modelData.id
                width: column.width
                implicitHeight: 40
                padding: 8
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                enabled: !menu.account.switching
                // The current workspace reads as checked (the delegate's own state is what
                // assistive technology is told; it is not checkable, so a click never toggles it).
                checked: modelData.current
                Accessible.name: modelData.name + ", " + modelData.role
                onClicked: menu.account.choose(modelData.id)

                contentItem: Item {
                    Column {
                        anchors { left: parent.left; right: check.left; rightMargin: 8
                                  verticalCenter: parent.verticalCenter }
                        spacing: 1
                        UiText {
                            objectName: "workspaceName"
                            width: parent.width
                            text: row.modelData.name
                            font.weight: Font.Medium
                        }
                        UiText {
                            objectName: "workspaceRole"
                            width: parent.width
                            text: row.modelData.role
                            color: Theme.muted
                            font.pixelSize: Theme.smallFontSize
                        }
                    }
                    Icon {
                        id: check
                        objectName: "workspaceCheck"
                        visible: row.modelData.current
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        name: "check"
                        size: 14
                        color: Theme.accentInk
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: row.down ? Theme.line : row.hovered ? Theme.subtle : "transparent"
                    border.width: row.visualFocus ? 2 : 0
                    border.color: Theme.accent
                }
            }
        }
        UiText {
            objectName: "workspaceError"
            visible: menu.account.menuError !== ""
            width: parent.width
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 2
            wrapMode: Text.WordWrap
            text: menu.account.menuError
            color: Theme.danger
            font.pixelSize: Theme.smallFontSize
        }
    }
}
