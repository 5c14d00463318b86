import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import "../entry"
import "../expense"
import Wrenfold

// The day view in the frame's three regions (top panel, entry list, footer), with the idle
// prompt over them. Children given to it go to the footer's right end (sync indicator,
// account group).
FocusScope {
    id: day
    required property var view
    // Where the idle prompt goes to cover the whole frame; the view itself when there is none.
    property Item promptLayer: null
    // The frame's sync indicator and account group, placed after the day navigation.
    default property alias footerAccessories: accessories.data
    // The width the accessories may take without reaching the day navigation.
    readonly property real footerRoom: footer.width - dayFooter.width - 3 * 8
    focus: true

    function fromTextField() {
        const item = Window.activeFocusItem
        return item !== null && item.cursorPosition !== undefined
    }
    // The expense editor covers the view: what lies under it leaves the Tab order and the
    // accessible tree while it is open.
    readonly property bool covered: expenseEditor.active
    // The control that takes the keyboard is brought into view in the scrolling list.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: FocusOrder.reveal(entryList, focusedItem, 4)
    Keys.onLeftPressed: event => { event.accepted = view.arrowKey(-1, fromTextField()) }
    Keys.onRightPressed: event => { event.accepted = view.arrowKey(+1, fromTextField()) }
    // Escape goes up to the app root, which closes the innermost panel in order of precedence.

    Column {
        id: topPanel
        objectName: "topPanel"
        visible: !day.covered
        width: parent.width
        padding: 12
        spacing: 8
        z: 2

        Loader {
            width: parent.width - 24
            active: day.view.form !== null
            visible: active
            sourceComponent: EntryForm { form: day.view.form }
        }
        TimerCard {
            visible: day.view.timerRunning
            width: parent.width - 24
            view: day.view
        }
        Loader {
            width: parent.width - 24
            active: day.view.timerRunning && day.view.addForm !== null
            visible: active
            sourceComponent: EntryForm { form: day.view.addForm }
        }
        Item {
            visible: day.view.timerRunning && day.view.addForm === null
            width: parent.width - 24
            height: 20
            UiButton {
                objectName: "addTimeLink"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                kind: "plain"
                implicitHeight: 20
                iconName: "plus"
                text: day.view.addTimeLink
                font.pixelSize: Theme.smallFontSize
                onClicked: day.view.openAddTime()
            }
            UiButton {
                objectName: "addExpenseLink"
                visible: day.view.expenses !== null
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: "plain"
                implicitHeight: 20
                iconName: "receipt"
                text: " Add expense"
                font.pixelSize: Theme.smallFontSize
                ToolTip.text: "An expense on what you're tracking"
                ToolTip.visible: hovered
                ToolTip.delay: 500
                onClicked: day.view.addExpense()
            }
        }
    }
    Rectangle {
        anchors.top: topPanel.bottom
        width: parent.width
        height: 1
        color: Theme.line
    }

    ListView {
        id: entryList
        objectName: "entryList"
        visible: !day.covered
        anchors.top: topPanel.bottom
        anchors.topMargin: 1
        anchors.bottom: footer.top
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // A row's every value is a required property from the model, so a row scrolled away can
        // serve the next one instead of being destroyed and made again.
        reuseItems: true
        model: day.view.rows
        delegate: EntryRow { view: day.view }
        header: UiText {
            objectName: "nothingTracked"
            visible: day.view.nothingTracked !== ""
            width: entryList.width
            height: visible ? 64 : 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: day.view.nothingTracked
            color: Theme.faint
        }
        footer: ExpenseSection {
            width: entryList.width
            expenses: day.view.expenses
            afterEntries: entryList.count > 0
        }

        // Tab walks the rows, then the expenses, in the order they are shown.
        function restack() { FocusOrder.sortChildren(contentItem) }
        onCountChanged: Qt.callLater(restack)
        onContentHeightChanged: Qt.callLater(restack)
    }

    Rectangle {
        id: footer
        objectName: "footer"
        visible: !day.covered
        anchors.bottom: parent.bottom
        width: parent.width
        height: 40
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: Theme.line }
        DayFooter {
            id: dayFooter
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            view: day.view
        }
        Row {
            id: accessories
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
        }
    }

    // The expense editor covers the whole view, footer included.
    Loader {
        id: expenseEditor
        anchors.fill: parent
        z: 5
        active: day.view.expenses !== null && day.view.expenses.editor !== null
        visible: active
        focus: active
        sourceComponent: ExpenseEditor { editor: day.view.expenses.editor }
        // Once it closes, the keys come back to the day view.
        onActiveChanged: if (!active) day.forceActiveFocus()
    }

    IdlePrompt {
        parent: day.promptLayer ? day.promptLayer : day
        anchors.fill: parent
        z: 10
        radius: day.promptLayer ? day.promptLayer.radius : 0
        visible: day.view.idlePromptVisible
        view: day.view
        // The prompt sits outside the view: once answered, the keys come back here.
        onVisibleChanged: if (!visible) day.forceActiveFocus()
    }
}
