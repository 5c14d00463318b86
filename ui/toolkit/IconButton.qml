import QtQuick
import QtQuick.Controls.Basic
import Wrenfold

// An icon-only button: always with a tooltip, which is also its accessible name.
Button {
    id: control
    property string iconName
    property string tip
    property int iconSize: 14
    property color iconColor: hovered ? Theme.ink : Theme.muted

    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.5
    Accessible.name: tip
    ToolTip.text: tip
    ToolTip.visible: hovered && tip !== ""
    ToolTip.delay: 500

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.iconColor
        }
    }
    background: Rectangle {
        radius: 6
        color: control.down ? Theme.line : control.hovered || control.checked ? Theme.subtle : "transparent"
        // The keyboard's ring: the accent, which stands out from every surface.
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
}
