import QtQuick
import "../toolkit"
import Wrenfold

// The line under the notes while a work item is linked: its badge, what that means, and a way
// to remove the link.
Row {
    id: line
    property int number
    signal unlink()
    spacing: 6
    height: 22

    WorkItemBadge {
        objectName: "linkedWorkItemBadge"
        anchors.verticalCenter: parent.verticalCenter
        number: line.number
    }
    UiText {
        objectName: "linkedWorkItemText"
        anchors.verticalCenter: parent.verticalCenter
        text: "Tracking on this task"
        color: Theme.muted
        font.pixelSize: Theme.smallFontSize
    }
    IconButton {
        objectName: "unlinkWorkItemButton"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 18
        implicitHeight: 18
        iconName: "x"
        iconSize: 12
        tip: "Unlink task"
        onClicked: line.unlink()
    }
}
