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
    // Where the pointer last was over the rows, in the window.
    property var pointer: null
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
                readonly property bool active: !!list.model && index === list.model.activeRow
                objectName: "workItemSuggestion" + index
                width: rows.width
                height: 26
                radius: 5
                // The pointer makes its row the active one: one highlight at a time.
                color: active ? Theme.subtle : "transparent"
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
                    // Only a pointer that moves: rows that appear under a resting one must not
                    // take Enter away from the field.
                    onPositionChanged: mouse => {
                        const at = mapToItem(null, mouse.x, mouse.y)
                        if (list.pointer !== null && (at.x !== list.pointer.x || at.y !== list.pointer.y))
                            list.model.hover(row.index)
                        list.pointer = at
                    }
                    onEntered: list.pointer = mapToItem(null, mouseX, mouseY)
                    onClicked: list.model.pick(row.index)
                }
            }
        }
    }
}
