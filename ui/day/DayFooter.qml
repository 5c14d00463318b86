import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// Day navigation and the day's total; the frame puts the sync indicator and the account
// group after it.
Row {
    id: footer
    required property var view
    // Tight: on a past day the footer also holds "Today", the sync indicator and the account group.
    spacing: 0
    // A popover hidden with the calendar open shows without it next time.
    readonly property bool windowShown: Window.visibility !== Window.Hidden
    onWindowShownChanged: if (!windowShown) calendar.close()

    IconButton {
        objectName: "previousDay"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 20
        iconName: "chevron-left"
        tip: "Previous day (←)"
        Accessible.name: "Previous day"
        onClicked: footer.view.previousDay()
    }
    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(76, label.implicitWidth + 8)
        height: 24
        UiText {
            id: label
            objectName: "dayLabel"
            anchors.centerIn: parent
            text: footer.view.dayLabel
            font.weight: Font.Medium
            color: footer.view.showsToday ? Theme.ink : Theme.accentInk
        }
        // An invisible field over the label opens a month calendar; its ring shows on the label.
        FocusRing { control: chooseDay; gap: 0; radius: 6 }
        Button {
            id: chooseDay
            objectName: "chooseDay"
            anchors.fill: parent
            opacity: 0
            Accessible.name: "Choose day"
            onClicked: calendar.open()
        }
        DayPicker {
            id: calendar
            day: footer.view.shownDay
            y: -implicitHeight - 8
            onPicked: day => footer.view.chooseDay(day)
            // The keys go back where they were before it opened.
            onClosed: if (footer.windowShown) chooseDay.forceActiveFocus()
        }
    }
    IconButton {
        objectName: "nextDay"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 20
        iconName: "chevron-right"
        tip: "Next day (→)"
        Accessible.name: "Next day"
        onClicked: footer.view.nextDay()
    }
    UiText {
        objectName: "dayTotal"
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 6
        rightPadding: 6
        text: footer.view.dayTotal
        font.family: Theme.monoFamily
        font.weight: Font.Medium
    }
    UiButton {
        objectName: "todayButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: !footer.view.showsToday
        kind: "plain"
        implicitHeight: 22
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        text: "Today"
        font.pixelSize: Theme.smallFontSize
        onClicked: footer.view.goToday()
    }
}
