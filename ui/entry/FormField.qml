import QtQuick
import QtQuick.Controls.Basic
import Wrenfold

// A one-line field of the entry forms, following its view-model value.
TextField {
    id: field
    property string value
    property bool monospace: false
    signal edited(string text)

    text: value
    implicitHeight: 32
    leftPadding: 8
    rightPadding: 8
    color: Theme.ink
    placeholderTextColor: Theme.faint
    selectByMouse: true
    selectionColor: Theme.accent
    selectedTextColor: "white"
    inputMethodHints: Qt.ImhNoPredictiveText
    font.family: monospace ? Theme.monoFamily : Theme.fontFamily
    font.pixelSize: Theme.fontSize
    onTextEdited: field.edited(text)
    background: Rectangle {
        radius: 7
        // A field that takes no input has no fill: it reads as a value, not a place to type.
        color: field.enabled ? Theme.surface : "transparent"
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : Theme.line
    }
}
