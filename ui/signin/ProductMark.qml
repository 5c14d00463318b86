import QtQuick
import Wrenfold

// The product mark, drawn on a 32-unit grid: a dark rounded square, an open ring and an
// accent dot outlined in the square's colour.
Item {
    id: mark
    property real size: 36
    readonly property real unit: size / 32
    readonly property color body: "#17171c"
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Wrenfold"

    Rectangle {
        objectName: "productMarkTile"
        anchors.fill: parent
        radius: 8.5 * mark.unit
        color: mark.body
        // On a dark background the tile would melt into it: a faint light edge keeps its shape.
        border.width: Theme.dark ? Math.max(1, 0.75 * mark.unit) : 0
        border.color: Qt.rgba(1, 1, 1, 0.22)
        antialiasing: true
    }
    // Strokes are centred on their outline, so the drawn rectangles grow by half a stroke.
    Rectangle {
        readonly property real outer: (7.8 + 2.1 / 2) * mark.unit
        x: 16 * mark.unit - outer
        y: 16 * mark.unit - outer
        width: 2 * outer
        height: width
        radius: outer
        color: "transparent"
        border.color: "white"
        border.width: 2.1 * mark.unit
        antialiasing: true
    }
    Rectangle {
        readonly property real outer: (2.45 + 1.6 / 2) * mark.unit
        x: 21.52 * mark.unit - outer
        y: 10.48 * mark.unit - outer
        width: 2 * outer
        height: width
        radius: outer
        color: Theme.accent
        border.color: mark.body
        border.width: 1.6 * mark.unit
        antialiasing: true
    }
}
