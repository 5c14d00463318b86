import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The 16 px strip across the popover's top: drag to move, double-click to pin back.
Item {
    id: strip
    required property DragStripViewModel vm
    implicitHeight: 16

    MouseArea {
        id: area
        objectName: "dragStrip"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPressed: strip.vm.press()
        ToolTip.visible: containsMouse && !pressed
        ToolTip.delay: 800
        ToolTip.text: strip.vm.tooltip
    }

    Rectangle {
        anchors.centerIn: parent
        width: 36
        height: 4
        radius: 2
        color: area.containsMouse ? Qt.darker(Theme.line, Theme.dark ? 0.7 : 1.25) : Theme.line
    }

    IconButton {
        objectName: "pinButton"
        visible: strip.vm.detached
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 16
        implicitHeight: 16
        iconName: "pin"
        iconSize: 11
        tip: "Pin to the menu bar"
        onClicked: strip.vm.pin()
    }
}
