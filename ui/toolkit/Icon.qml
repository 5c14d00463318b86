import QtQuick
import Wrenfold

// An embedded line icon, tinted with `color`.
Image {
    id: icon
    property string name
    property color color: Theme.ink
    property int size: 16
    width: size
    height: size
    sourceSize: Qt.size(size * Screen.devicePixelRatio, size * Screen.devicePixelRatio)
    source: name === "" ? "" : "image://icon/" + name + "?color=" + encodeURIComponent(color.toString())
    fillMode: Image.PreserveAspectFit
    smooth: true
}
