import QtQuick
import Wrenfold

// A project's colour.
Rectangle {
    property string tint
    width: 8
    height: 8
    radius: 4
    color: tint !== "" ? tint : Theme.faint
}
