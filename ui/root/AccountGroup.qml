import QtQuick
import "../toolkit"
import Wrenfold

// The account group at the footer's right end: workspace, add expense, open timesheet and
// sign out. The guest screen shows only the workspace and sign-out buttons.
Row {
    id: group
    required property AccountViewModel account
    property bool guest: false
    // The add-expense button goes here, between the workspace button and the timesheet.
    property alias expenseSlot: expenseSlot.data
    spacing: 2

    IconButton {
        objectName: "workspaceButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: group.account.workspaceButtonVisible
        iconName: "building-2"
        tip: group.account.workspaceTip
        // The open menu shows as a pressed toggle, and is read out as an expanded button. The
        // button's own state follows the menu and nothing else (a click's own toggle is undone
        // at once).
        Accessible.role: Accessible.Button
        AccessibleExtra.expandable: true
        AccessibleExtra.popupShown: group.account.menuOpen
        checkable: true
        checked: group.account.menuOpen
        onToggled: checked = Qt.binding(() => group.account.menuOpen)
        onClicked: group.account.toggleMenu()
    }
    Row {
        id: expenseSlot
        visible: !group.guest
        anchors.verticalCenter: parent.verticalCenter
    }
    IconButton {
        objectName: "timesheetButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: !group.guest
        iconName: "external-link"
        tip: "Open timesheet"
        onClicked: group.account.openTimesheet()
    }
    IconButton {
        objectName: "signOutButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: "log-out"
        tip: "Sign out"
        onClicked: group.account.signOut()
    }
}
