import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import "../entry"
import Wrenfold

// The day's expenses after the entries: a heading with the day's total, then one button per
// expense that opens it in the editor. Absent while the day has no expenses.
Column {
    id: section
    required property var expenses
    // A thin rule and some space set the section off from entries above it.
    property bool afterEntries: false
    objectName: "expenseSection"
    visible: section.expenses !== null && section.expenses.shown
    height: visible ? implicitHeight : 0
    Accessible.role: Accessible.Grouping
    Accessible.name: "Expenses"

    Item {
        visible: section.afterEntries
        width: parent.width
        height: 17
        Rectangle {
            objectName: "expenseRule"
            anchors.bottom: parent.bottom
            x: 12
            width: parent.width - 24
            height: 1
            color: Theme.line
        }
    }
    Item {
        width: parent.width
        height: 30
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "receipt"
                size: 12
                color: Theme.faint
            }
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: " Expenses"
                font.pixelSize: Theme.smallFontSize
                font.weight: Font.Medium
                color: Theme.faint
            }
        }
        UiText {
            objectName: "expenseTotal"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: section.expenses ? section.expenses.total : ""
            font.family: Theme.monoFamily
            font.pixelSize: Theme.smallFontSize
            font.weight: Font.Medium
            color: Theme.faint
        }
    }

    Repeater {
        model: section.expenses ? section.expenses.rows : []
        delegate: Rectangle {
            id: row
            required property var modelData
            objectName: "expenseRow-" + row.modelData.id
            width: section.width
            height: texts.implicitHeight + 16
            color: hover.containsMouse || activeFocus ? Theme.subtle : "transparent"
            border.width: activeFocus ? 2 : 0
            border.color: Theme.accent
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.mainText + ", " + row.modelData.amount
            Accessible.onPressAction: section.expenses.open(row.modelData.id)
            Keys.onReturnPressed: section.expenses.open(row.modelData.id)
            Keys.onEnterPressed: section.expenses.open(row.modelData.id)
            Keys.onSpacePressed: section.expenses.open(row.modelData.id)

            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: section.expenses.open(row.modelData.id)
            }
            ColorDot {
                id: dot
                x: 14
                y: 14
                tint: row.modelData.color
            }
            Column {
                id: texts
                anchors.left: dot.right
                anchors.leftMargin: 10
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                // The main text and its category on one line; a Row would also place the hover area.
                Item {
                    width: parent.width
                    height: mainText.implicitHeight
                    UiText {
                        id: mainText
                        objectName: "expenseMain"
                        text: row.modelData.mainText
                        font.weight: Font.Medium
                        // Both are cut when both are long: the category to under half the line.
                        width: Math.max(0, Math.min(implicitWidth, parent.width
                                                    - (categoryText.visible ? Math.min(categoryText.implicitWidth, parent.width * 0.45) : 0)))
                    }
                    UiText {
                        id: categoryText
                        objectName: "expenseCategoryText"
                        anchors.left: mainText.right
                        visible: row.modelData.categoryText !== ""
                        text: " · " + row.modelData.categoryText
                        color: Theme.muted
                        width: Math.max(0, Math.min(implicitWidth, parent.width - mainText.width))
                    }
                    ToolTip.text: row.modelData.tooltip
                    ToolTip.visible: row.modelData.tooltip !== "" && textHover.containsMouse
                    ToolTip.delay: 600
                    MouseArea { id: textHover; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                }
                UiText {
                    width: parent.width
                    text: row.modelData.projectLine
                    font.pixelSize: Theme.smallFontSize
                    color: Theme.faint
                }
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                UiText {
                    visible: row.modelData.invoiced
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Invoiced"
                    font.pixelSize: 10
                    color: Theme.faint
                }
                Icon {
                    objectName: "hasReceipt"
                    visible: row.modelData.hasReceipt
                    anchors.verticalCenter: parent.verticalCenter
                    name: "paperclip"
                    size: 12
                    color: Theme.muted
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Has a receipt"
                }
                UiText {
                    objectName: "noReceipt"
                    visible: !row.modelData.hasReceipt
                    anchors.verticalCenter: parent.verticalCenter
                    text: "No receipt"
                    font.pixelSize: 10
                    color: Theme.amber
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.amount
                    font.family: Theme.monoFamily
                    font.weight: Font.Medium
                }
            }
        }
    }
    Item { width: parent.width; height: 8 }
}
