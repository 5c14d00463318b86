import QtQuick
import Wrenfold

// Text in the popover's look: the system font at the base size, ink unless told otherwise.
Text {
    color: Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
