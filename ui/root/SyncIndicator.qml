import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// "Offline" or "Syncing" in the footer while changes wait to be sent.
Item {
    id: indicator
    required property MainViewModel vm
    visible: vm.syncVisible
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 4
        Icon {
            name: "cloud-off"
            size: 12
            color: Theme.muted
            anchors.verticalCenter: parent.verticalCenter
        }
        UiText {
            objectName: "syncText"
            text: indicator.vm.syncText
            color: Theme.muted
            font.pixelSize: Theme.smallFontSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: vm.syncTooltip
}
