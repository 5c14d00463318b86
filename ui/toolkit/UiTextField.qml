import QtQuick
import QtQuick.Controls.Basic
import Wrenfold

// A labelled text field. `value` comes from the view model; every edit is reported with
// `edited(text)`, and the field follows `value` whenever the view model changes it (so a
// view model may refuse or rewrite what was typed).
Column {
    id: root
    property alias field: input
    property alias fieldObjectName: input.objectName
    property string label
    property string value
    property string placeholder
    property bool required: false
    property bool monospace: false
    signal edited(string text)
    signal accepted()

    spacing: 4

    onValueChanged: if (input.text !== value) input.text = value
    Component.onCompleted: input.text = value

    UiText {
        visible: root.label !== ""
        text: root.label
        font.pixelSize: Theme.smallFontSize + 1
        font.weight: Font.Medium
        color: Theme.muted
    }

    TextField {
        id: input
        width: root.width
        implicitHeight: 32
        leftPadding: 10
        rightPadding: 10
        color: Theme.ink
        placeholderText: root.placeholder
        placeholderTextColor: Theme.faint
        selectByMouse: true
        selectionColor: Theme.accent
        selectedTextColor: "white"
        font.family: root.monospace ? Theme.monoFamily : Theme.fontFamily
        font.pixelSize: root.monospace ? 16 : Theme.fontSize
        font.letterSpacing: root.monospace ? 4 : 0
        Accessible.name: root.label
        // Qt drops the name of a password field; the label gives it back.
        AccessibleExtra.label: root.label
        onTextEdited: {
            root.edited(text)
            if (text !== root.value) text = root.value
        }
        onAccepted: root.accepted()
        background: Rectangle {
            radius: 8
            color: Theme.surface
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.accent : Theme.line
        }
    }
}
