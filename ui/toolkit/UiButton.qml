import QtQuick
import QtQuick.Controls.Basic
import Wrenfold

// The three button kinds: "primary" (accent fill, white text), "plain" (muted text that
// darkens on hover) and "danger" (danger-coloured text). Disabled buttons show at half opacity.
Button {
    id: control
    property string kind: "primary"
    property string iconName: ""
    property bool iconFilled: false
    readonly property bool primary: kind === "primary"

    implicitHeight: primary ? 36 : 28
    implicitWidth: Math.max(implicitContentWidth + leftPadding + rightPadding, 64)
    leftPadding: primary ? 16 : 6
    rightPadding: leftPadding
    opacity: enabled ? 1 : 0.5
    focusPolicy: Qt.StrongFocus
    // Labels that follow an icon start with a space; the name read aloud does not.
    Accessible.name: text.trim()
    hoverEnabled: true

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                visible: control.iconName !== ""
                name: control.iconName
                filled: control.iconFilled
                size: 14
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            UiText {
                id: label
                text: control.text
                anchors.verticalCenter: parent.verticalCenter
                font.weight: control.primary ? Font.DemiBold : Font.Medium
                color: control.primary ? "white"
                     : control.kind === "danger" ? Theme.danger
                     : (control.hovered || control.visualFocus) && control.enabled ? Theme.ink : Theme.muted
            }
        }
    }

    background: Rectangle {
        radius: 8
        visible: control.primary || control.visualFocus
        color: !control.primary ? "transparent"
             : control.down ? Qt.darker(Theme.accent, 1.15)
             : control.hovered ? Qt.darker(Theme.accent, 1.07) : Theme.accent
        // The keyboard's ring: the accent around a plain button, just outside a filled one.
        border.width: control.visualFocus && !control.primary ? 2 : 0
        border.color: Theme.accent
        FocusRing { control: control.primary ? control : null }
    }
}
