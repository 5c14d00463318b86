import QtQuick
import "../toolkit"
import "../day"
import Wrenfold

// The signed-in view: "Loading…" until the workspace is known, then the guest screen or the
// day view with the sync indicator in its footer and the notices above it. A new MainView is
// built for every new session or workspace.
Item {
    id: mainView
    required property MainViewModel vm
    // Where prompts over the whole frame go; the view itself when there is none.
    property Item promptLayer: null

    UiText {
        objectName: "loadingText"
        visible: mainView.vm.screen === "loading"
        anchors.centerIn: parent
        text: "Loading…"
        color: Theme.muted
    }

    Loader {
        anchors.fill: parent
        active: mainView.vm.screen === "guest"
        sourceComponent: Item {
            GuestScreen {
                anchors.fill: parent
                vm: mainView.vm
                footerTrailing: AccountGroup { account: mainView.vm.account; guest: true }
            }
            WorkspaceMenu {
                account: mainView.vm.account
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                anchors { leftMargin: 8; rightMargin: 8; bottomMargin: 44 }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: mainView.vm.screen === "day" && mainView.vm.day !== null
        focus: active
        sourceComponent: Item {
            DayView {
                id: dayView
                anchors.fill: parent
                view: mainView.vm.day
                promptLayer: mainView.promptLayer
                SyncIndicator {
                    vm: mainView.vm
                    anchors.verticalCenter: parent.verticalCenter
                    compact: fullWidth + 6 + accountGroup.width > dayView.footerRoom
                }
                AccountGroup {
                    id: accountGroup
                    account: mainView.vm.account
                    anchors.verticalCenter: parent.verticalCenter
                    expenseSlot: IconButton {
                        objectName: "addExpenseButton"
                        visible: mainView.vm.day !== null && mainView.vm.day.expenses !== null
                        iconName: "receipt"
                        tip: "Add an expense"
                        onClicked: mainView.vm.day.addExpense()
                    }
                }
            }
            NoticeStack {
                vm: mainView.vm
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                anchors { leftMargin: 12; rightMargin: 12; bottomMargin: 52 }
            }
            WorkspaceMenu {
                account: mainView.vm.account
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                anchors { leftMargin: 8; rightMargin: 8; bottomMargin: 44 }
            }
        }
    }
}
