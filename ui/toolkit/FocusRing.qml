import QtQuick
import Wrenfold

// The keyboard focus ring of a control whose own look has none (an invisible or filled control):
// an accent outline just outside the item it fills.
Rectangle {
    property Item control
    property real gap: 2
    visible: control !== null && control.visualFocus
    anchors.fill: parent
    anchors.margins: -gap
    radius: parent && parent.radius !== undefined ? parent.radius + gap : 6
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
