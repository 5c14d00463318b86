import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The one-line strip under the drag strip for an optional update: checking, current,
// available, installing or failed.
Rectangle {
    id: banner
    required property UpdateViewModel vm
    readonly property string status: vm.status
    // The dark accent; in the dark scheme the accent ink is light, so the accent is darkened instead.
    readonly property color buttonColor: Theme.dark ? Qt.darker(Theme.accent, 1.3) : Theme.accentInk
    implicitHeight: 32
    // A failure is not news of success: a soft danger tint under its red text.
    color: status === "error" ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, Theme.dark ? 0.16 : 0.08)
                              : Theme.accentSoft
    Accessible.role: Accessible.StatusBar
    Accessible.name: status === "checking" ? "Checking for updates…"
                   : status === "current" ? "You're on the latest version."
                   : status === "available" ? vm.availableTitle + " is available"
                   : status === "installing" ? vm.installingText + " " + vm.percentText
                   : status === "error" ? vm.errorText : ""

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.line
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: trailing.left
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Icon {
            id: spinner
            objectName: "updateSpinner"
            visible: banner.status === "checking" || banner.status === "installing"
            name: "refresh-cw"
            size: 12
            color: Theme.accentInk
            anchors.verticalCenter: parent.verticalCenter
            RotationAnimator on rotation {
                running: spinner.visible
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
        Icon {
            visible: banner.status === "available"
            name: "download"
            size: 12
            color: Theme.accentInk
            anchors.verticalCenter: parent.verticalCenter
        }
        UiText {
            objectName: "updateBannerText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - x)
            font.pixelSize: 12
            color: banner.status === "error" ? Theme.danger : Theme.muted
            visible: banner.status !== "available"
            text: banner.status === "checking" ? "Checking for updates…"
                : banner.status === "current" ? "You're on the latest version."
                : banner.status === "installing" ? banner.vm.installingText
                : banner.status === "error" ? banner.vm.errorText : ""
            HoverHandler { id: errorHover }
            ToolTip.visible: banner.status === "error" && errorHover.hovered && truncated
            ToolTip.text: text
        }
        // The version keeps its room; " is available" is cut first.
        Item {
            id: available
            visible: banner.status === "available"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(availableTitle.implicitWidth + availableRest.implicitWidth, row.width - x))
            height: availableTitle.implicitHeight
            UiText {
                id: availableTitle
                objectName: "updateAvailableTitle"
                width: Math.min(implicitWidth, available.width)
                font.pixelSize: 12
                font.weight: Font.Medium
                text: banner.vm.availableTitle
            }
            UiText {
                id: availableRest
                objectName: "updateAvailableText"
                anchors.left: availableTitle.right
                width: Math.max(0, available.width - availableTitle.width)
                font.pixelSize: 12
                color: Theme.muted
                text: " is available"
            }
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        UiText {
            objectName: "updatePercent"
            visible: banner.status === "installing"
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 12
            font.family: Theme.monoFamily
            color: Theme.muted
            text: banner.vm.percentText
        }
        Button {
            id: restart
            objectName: "restartToUpdate"
            visible: banner.status === "available"
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: 22
            leftPadding: 6
            rightPadding: 6
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            text: "Restart to update"
            Accessible.name: text
            contentItem: UiText {
                text: restart.text
                font.pixelSize: 11
                font.weight: Font.Medium
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 6
                color: restart.down ? Qt.darker(banner.buttonColor, 1.2)
                     : restart.hovered ? Qt.darker(banner.buttonColor, 1.08) : banner.buttonColor
                FocusRing { control: restart }
            }
            onClicked: banner.vm.install()
        }
        IconButton {
            objectName: "updateBannerClose"
            visible: banner.status === "available" || banner.status === "error"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 18
            implicitHeight: 20
            iconName: "x"
            iconSize: 12
            tip: banner.status === "error" ? "Dismiss" : "Later"
            onClicked: banner.vm.dismiss()
        }
    }
}
