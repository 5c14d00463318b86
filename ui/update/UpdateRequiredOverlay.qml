import QtQuick
import "../toolkit"
import "../signin"
import Wrenfold

// Covers the whole popover while a mandatory update waits: the only ways on are to update or
// to quit from the tray menu, so nothing here closes it and nothing beneath takes input. Escape
// only hides the popover.
FocusScope {
    id: overlay
    required property UpdateViewModel vm
    property real radius: 14
    readonly property bool installing: vm.status === "installing"
    readonly property color buttonColor: Theme.dark ? Qt.darker(Theme.accent, 1.3) : Theme.accentInk
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "Update required"

    // The popover's background without its translucency: nothing beneath may show through.
    Rectangle {
        anchors.fill: parent
        radius: overlay.radius
        color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 1)
    }
    // Swallows pointer input meant for the content beneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => { wheel.accepted = true }
    }
    // Tab moves among its controls; Escape goes on to the app root, which hides the popover.
    Keys.onPressed: (event) => {
        event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab && event.key !== Qt.Key_Escape
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        spacing: 12

        ProductMark {
            size: 48
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.ignored: true
        }
        UiText {
            objectName: "updateRequiredTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 15
            font.weight: Font.DemiBold
            text: "Update required"
        }
        UiText {
            objectName: "updateRequiredText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            color: Theme.muted
            text: overlay.vm.overlayText
        }
        Item {
            width: parent.width
            height: overlay.installing ? progressColumn.height : updateNow.height

            Column {
                id: progressColumn
                visible: overlay.installing
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(224, parent.width)
                spacing: 8
                Rectangle {
                    objectName: "updateProgressBar"
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Theme.line
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: overlay.vm.percentText
                    Rectangle {
                        objectName: "updateProgressFill"
                        height: parent.height
                        radius: parent.radius
                        color: Theme.accent
                        width: parent.width * overlay.vm.percent / 100
                        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    }
                }
                UiText {
                    objectName: "updateProgressCaption"
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.pixelSize: Theme.smallFontSize
                    color: Theme.faint
                    text: "Downloading and verifying…"
                }
            }
            UiButton {
                id: updateNow
                objectName: "updateNow"
                visible: !overlay.installing
                focus: true
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "download"
                text: " Update now"
                background: Rectangle {
                    radius: 8
                    color: updateNow.down ? Qt.darker(overlay.buttonColor, 1.2)
                         : updateNow.hovered ? Qt.darker(overlay.buttonColor, 1.08) : overlay.buttonColor
                    FocusRing { control: updateNow }
                }
                onClicked: overlay.vm.install()
            }
        }
        UiText {
            objectName: "updateRequiredError"
            visible: overlay.vm.status === "error"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            font.pixelSize: 12
            color: Theme.danger
            text: overlay.vm.message
        }
    }
}
