import QtQuick
import "../toolkit"
import Wrenfold

// The signed-in view: "Loading…" until the workspace is known, then the guest screen or the
// day view. A new MainView is built for every new session or workspace.
Item {
    id: view
    required property MainViewModel vm

    UiText {
        objectName: "loadingText"
        visible: view.vm.screen === "loading"
        anchors.centerIn: parent
        text: "Loading…"
        color: Theme.muted
    }

    Loader {
        anchors.fill: parent
        active: view.vm.screen === "guest"
        sourceComponent: GuestScreen { vm: view.vm }
    }

    // The day view plugs in here: a file whose root is a DayFrame filling its slots.
    Loader {
        anchors.fill: parent
        active: view.vm.screen === "day"
        sourceComponent: DayFrame { main: view.vm }
    }
}
