import QtQuick
import "../toolkit"
import Wrenfold

// A work item's number as a small green-tinted monospace badge: "#12".
Rectangle {
    id: badge
    property int number
    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 2
    radius: 4
    color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, Theme.dark ? 0.22 : 0.14)
    UiText {
        id: label
        objectName: "workItemBadgeText"
        anchors.centerIn: parent
        text: "#" + badge.number
        color: Theme.green
        font.family: Theme.monoFamily
        font.pixelSize: Theme.smallFontSize
    }
}
