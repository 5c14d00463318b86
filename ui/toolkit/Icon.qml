import QtQuick
import Wrenfold

// An embedded line icon, tinted with `color`; `filled` draws its solid form.
Image {
    id: icon
    property string name
    property color color: Theme.ink
    property int size: 16
    property bool filled: false
    width: size
    height: size
    sourceSize: Qt.size(size * Theme.pixelRatio, size * Theme.pixelRatio)
    source: name === "" ? "" : "image://icon/" + name + "?color=" + encodeURIComponent(color.toString()) + (filled ? "&fill=1" : "")
    fillMode: Image.PreserveAspectFit
    smooth: true
}
