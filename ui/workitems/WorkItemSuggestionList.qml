import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The suggestions under a search field. Rows never take the keyboard: the field keeps it, and
// its Up, Down and Enter drive the model's active row.
Rectangle {
    id: list
    required property var model
    // The number column's least width, so titles line up.
    property int numberWidth: 40
    implicitHeight: rows.implicitHeight + 8
    radius: 7
    color: Theme.popover
    border.color: Theme.line
    Accessible.role: Accessible.List
    Accessible.name: "Tasks"

    Column {
        id: rows
        x: 4
        y: 4
        width: parent.width - 8
        Repeater {
            model: list.model
            delegate: Rectangle {
                id: row
                required property int index
                required property string number
                required property string title
                required property string tooltip
                readonly property bool active: index === list.model.activeRow
                objectName: "workItemSuggestion" + index
                width: rows.width
                height: 26
                radius: 5
                color: active ? Theme.subtle : mouse.containsMouse ? Qt.rgba(Theme.subtle.r, Theme.subtle.g, Theme.subtle.b, 0.6) : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: tooltip
                Accessible.selected: active
                ToolTip.text: tooltip
                ToolTip.visible: mouse.containsMouse
                ToolTip.delay: 700

                UiText {
                    id: numberText
                    x: 6
                    width: Math.max(list.numberWidth, implicitWidth)
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.number
                    color: Theme.muted
                    elide: Text.ElideNone
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.smallFontSize
                }
                UiText {
                    objectName: "workItemSuggestionTitle"
                    anchors.left: numberText.right
                    anchors.leftMargin: 4
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: list.model.pick(row.index)
                }
            }
        }
    }
}
