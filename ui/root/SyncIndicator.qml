import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// "Offline" or "Syncing" in the footer while changes wait to be sent. Where the footer has no
// room for the word, the icon alone tells the two apart.
Item {
    id: indicator
    required property MainViewModel vm
    property bool compact: false
    readonly property real fullWidth: icon.width + row.spacing + label.implicitWidth
    objectName: "syncIndicator"
    visible: vm.syncVisible
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 4
        Icon {
            id: icon
            name: indicator.vm.syncIcon
            size: 12
            color: Theme.muted
            anchors.verticalCenter: parent.verticalCenter
        }
        UiText {
            id: label
            objectName: "syncText"
            visible: !indicator.compact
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
