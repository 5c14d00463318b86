import QtQuick
import "../toolkit"
import "../signin"
import "../update"
import Wrenfold

// Everything the popover shows: the drag strip, the update banner, the content (sign-in
// screen or signed-in view) and the update-required overlay. Escape that no control takes
// reaches the gate here.
FocusScope {
    id: root
    required property SessionGate gate
    // The update banner under the strip and the overlay over everything; none outside the shell.
    property UpdateViewModel updates: null
    focus: true

    Keys.onEscapePressed: (event) => {
        if (overlay.active) root.gate.hidePopover()
        else root.gate.escape()
        event.accepted = true
    }

    Rectangle {
        id: frame
        objectName: "popoverBackground"
        anchors.fill: parent
        radius: 14
        color: Theme.background
        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
    }

    Column {
        id: column
        anchors.fill: parent

        DragStrip {
            width: parent.width
            vm: root.gate.dragStrip
        }
        Column {
            id: bannerSlot
            width: parent.width
            Loader {
                width: parent.width
                active: root.updates !== null && root.updates.bannerVisible
                sourceComponent: UpdateBanner {
                    objectName: "updateBanner"
                    vm: root.updates
                }
            }
        }
        FocusScope {
            id: content
            objectName: "contentRegion"
            width: parent.width
            height: column.height - 16 - bannerSlot.height
            focus: !overlay.active
            enabled: !overlay.active

            // A fresh screen for every new view model: no state leaks between sessions.
            Repeater {
                model: root.gate.signIn ? [root.gate.signIn] : []
                delegate: SignInScreen {
                    required property var modelData
                    width: content.width
                    height: content.height
                    vm: modelData
                }
            }
            Repeater {
                model: root.gate.main ? [root.gate.main] : []
                delegate: MainView {
                    required property var modelData
                    width: content.width
                    height: content.height
                    vm: modelData
                    promptLayer: prompts
                }
            }
        }
    }

    // Prompts that cover the whole frame, drag strip and notices included (the idle prompt).
    Item {
        id: prompts
        objectName: "promptLayer"
        anchors.fill: parent
        readonly property real radius: frame.radius
    }

    Loader {
        id: overlay
        anchors.fill: parent
        active: root.updates !== null && root.updates.overlayVisible
        focus: active
        sourceComponent: UpdateRequiredOverlay {
            objectName: "updateRequiredOverlay"
            focus: true
            radius: frame.radius
            vm: root.updates
        }
    }
}
