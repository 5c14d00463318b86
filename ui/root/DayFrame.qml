import QtQuick
import "../toolkit"
import Wrenfold

// The frame of the day view: the top panel, the entry list filling the rest and scrolling on
// its own, the footer (day navigation and total, the sync indicator, the account group), and
// the overlays above them. The day view fills the slots:
//   DayFrame { main: vm; topPanel: [...]; entryList: [...]; footerLeading: [...];
//              footerTrailing: [...]; overlays: [...] }
Item {
    id: frame
    required property MainViewModel main
    property alias topPanel: topSlot.data
    property alias entryList: listSlot.data
    property alias footerLeading: leadingSlot.data
    property alias footerTrailing: trailingSlot.data
    // Covers the whole view, above the notices (expense editor, idle prompt).
    property alias overlays: overlaySlot.data

    Item {
        id: top
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: topSlot.childrenRect.height > 0 ? topSlot.childrenRect.height + 24 : 0
        Item {
            id: topSlot
            anchors { fill: parent; margins: 12 }
        }
        Rectangle {
            visible: top.height > 0
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.line
        }
    }

    Item {
        id: listSlot
        objectName: "entryListRegion"
        clip: true
        anchors { left: parent.left; right: parent.right; top: top.bottom; bottom: footer.top }
    }

    Item {
        id: footer
        objectName: "footer"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 40
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.line
        }
        Row {
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 10
            Row {
                id: leadingSlot
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
            }
            SyncIndicator {
                vm: frame.main
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Row {
            id: trailingSlot
            spacing: 4
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        }
    }

    NoticeStack {
        vm: frame.main
        anchors { left: parent.left; right: parent.right; bottom: footer.top; margins: 12 }
    }

    Item {
        id: overlaySlot
        anchors.fill: parent
    }
}
