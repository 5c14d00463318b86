import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// A month calendar for "Choose day"; picking a date reports it as YYYY-MM-DD.
Popup {
    id: popup
    property string day
    signal picked(string day)
    padding: 8
    // It takes the keys while open, so that Escape closes the calendar and not the popover.
    focus: true
    property int month: 0
    property int year: 2000
    onAboutToShow: {
        const parts = day.split("-")
        year = parseInt(parts[0])
        month = parseInt(parts[1]) - 1
        grid.cursor = new Date(year, month, parseInt(parts[2]))
        grid.forceActiveFocus()
    }
    background: Rectangle { radius: 9; color: Theme.popover; border.color: Theme.line }
    contentItem: Column {
        objectName: "dayCalendar"
        spacing: 4
        Row {
            spacing: 4
            IconButton {
                iconName: "chevron-left"
                tip: "Previous month"
                onClicked: { if (popup.month === 0) { popup.month = 11; popup.year-- } else popup.month-- }
            }
            UiText {
                width: 150
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
                text: grid.title
                font.weight: Font.Medium
            }
            IconButton {
                iconName: "chevron-right"
                tip: "Next month"
                onClicked: { if (popup.month === 11) { popup.month = 0; popup.year++ } else popup.month++ }
            }
        }
        DayOfWeekRow {
            width: grid.width
            delegate: UiText { text: shortName; font.pixelSize: 10; color: Theme.faint; horizontalAlignment: Text.AlignHCenter }
        }
        MonthGrid {
            id: grid
            // The keyboard's day: the arrows move it (Up and Down by a week, turning the month
            // when it leaves it), Enter or Space picks it.
            property date cursor: new Date()
            month: popup.month
            year: popup.year
            width: 210
            function moveCursor(days) {
                cursor = new Date(cursor.getFullYear(), cursor.getMonth(), cursor.getDate() + days)
                popup.year = cursor.getFullYear()
                popup.month = cursor.getMonth()
            }
            Keys.onLeftPressed: moveCursor(-1)
            Keys.onRightPressed: moveCursor(1)
            Keys.onUpPressed: moveCursor(-7)
            Keys.onDownPressed: moveCursor(7)
            Keys.onReturnPressed: clicked(cursor)
            Keys.onEnterPressed: clicked(cursor)
            Keys.onSpacePressed: clicked(cursor)
            delegate: UiText {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: model.month === grid.month ? 1 : 0.35
                text: model.day
                font.weight: Qt.formatDate(model.date, "yyyy-MM-dd") === popup.day ? Font.Bold : Font.Normal
                color: Qt.formatDate(model.date, "yyyy-MM-dd") === popup.day ? Theme.accentInk : Theme.ink
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.accent
                    visible: grid.activeFocus && Qt.formatDate(parent.model.date, "yyyy-MM-dd")
                             === Qt.formatDate(grid.cursor, "yyyy-MM-dd")
                }
            }
            onClicked: date => {
                popup.picked(Qt.formatDate(date, "yyyy-MM-dd"))
                popup.close()
            }
        }
    }
}
