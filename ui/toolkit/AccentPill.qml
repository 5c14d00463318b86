import QtQuick
import Wrenfold

// A small accent-filled label, such as "Last used".
Rectangle {
    property alias text: label.text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 16
    radius: 8
    color: Theme.accent
    UiText {
        id: label
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
}
