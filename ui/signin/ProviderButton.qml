import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// A browser sign-in provider: full width, on the surface colour with a thin outline ring,
// the provider's logo and label, and the "Last used" pill across its top edge.
Button {
    id: control
    property string logo
    property bool lastUsed: false

    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.5
    Accessible.name: text

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                name: control.logo
                size: 16
                color: Theme.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            UiText {
                text: control.text
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        radius: 8
        color: control.down ? Theme.subtle : control.hovered ? Qt.tint(Theme.surface, Qt.rgba(0.5, 0.5, 0.5, 0.06)) : Theme.surface
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.accent : Theme.line

        AccentPill {
            objectName: control.objectName + "LastUsed"
            visible: control.lastUsed
            text: "Last used"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.top
        }
    }
}
