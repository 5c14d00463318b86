import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The project picker: a full-width button and, when open, a searchable list floating under it.
Item {
    id: picker
    required property var model
    implicitHeight: 32
    // Each key of the search field, first: a form around the picker takes its own keys here
    // (the list sits in a pop-up, out of the form's reach), by accepting the event.
    signal searchKeyPressed(var event)

    Button {
        id: button
        objectName: "pickerButton"
        anchors.fill: parent
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: picker.model.hasValue ? picker.model.tooltip : picker.model.placeholder
        ToolTip.text: picker.model.tooltip
        ToolTip.visible: hovered && picker.model.tooltip !== ""
        ToolTip.delay: 500
        onClicked: picker.model.toggle()
        leftPadding: 10
        rightPadding: 8
        contentItem: Item {
            id: buttonContent
            // Room for the two names between the dot and the chevron.
            readonly property real room: width - dot.width - 8 - 6 - 22
            ColorDot {
                id: dot
                visible: picker.model.hasValue
                tint: picker.model.color
                anchors.verticalCenter: parent.verticalCenter
            }
            UiText {
                id: projectLabel
                objectName: "pickerProject"
                visible: picker.model.hasValue
                anchors.left: dot.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, buttonContent.room - Math.min(detailLabel.implicitWidth, parent.width * 0.45)))
                text: picker.model.projectName
                font.weight: Font.Medium
            }
            UiText {
                id: detailLabel
                objectName: "pickerDetail"
                visible: picker.model.hasValue
                anchors.left: projectLabel.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, parent.width * 0.45, buttonContent.room - projectLabel.width))
                text: picker.model.detail
                color: Theme.muted
            }
            UiText {
                objectName: "pickerPlaceholder"
                visible: !picker.model.hasValue
                anchors.verticalCenter: parent.verticalCenter
                text: picker.model.placeholder
                color: Theme.faint
            }
            Icon {
                visible: button.enabled
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron-down"
                size: 14
                color: Theme.muted
            }
        }
        background: Rectangle {
            radius: 7
            color: !button.enabled ? "transparent" : button.hovered ? Theme.subtle : Theme.surface
            border.width: button.visualFocus || picker.model.open ? 2 : 1
            border.color: button.visualFocus || picker.model.open ? Theme.accent : Theme.line
        }
    }

    Popup {
        id: dropdown
        objectName: "pickerDropdown"
        y: picker.height + 4
        width: picker.width
        padding: 6
        visible: picker.model.open
        closePolicy: Popup.CloseOnPressOutsideParent
        onClosed: picker.model.close()
        onOpened: Qt.callLater(() => search.forceActiveFocus())
        background: Rectangle {
            radius: 9
            color: Theme.popover
            border.color: Theme.line
        }

        contentItem: Column {
            spacing: 6
            Item {
                width: parent.width
                height: 30
                Icon {
                    objectName: "pickerSearchIcon"
                    x: 8
                    z: 1 // over the field's background
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 14
                    color: Theme.faint
                }
                FormField {
                    id: search
                    objectName: "pickerSearch"
                    anchors.fill: parent
                    leftPadding: 28
                    value: picker.model.query
                    placeholderText: picker.model.searchPlaceholder
                    Accessible.name: picker.model.searchName
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                    onEdited: text => picker.model.query = text
                    Keys.onPressed: event => {
                        picker.searchKeyPressed(event)
                        if (!event.accepted) event.accepted = picker.model.pressKey(event.key)
                    }
                    // Escape closes only the list: it never reaches an editor or the popover.
                    Keys.onEscapePressed: event => {
                        picker.model.close()
                        event.accepted = true
                    }
                }
            }

            UiText {
                objectName: "pickerNoMatches"
                visible: picker.model.noMatches
                width: parent.width
                height: 36
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "No matches"
                color: Theme.faint
            }

            ListView {
                id: list
                objectName: "pickerList"
                visible: !picker.model.noMatches
                width: parent.width
                height: Math.min(contentHeight, 240)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: picker.model.rows
                Connections {
                    target: picker.model
                    function onActivePositionChanged() {
                        const row = picker.model.rowOfPosition(picker.model.activePosition)
                        if (row >= 0) list.positionViewAtIndex(row, ListView.Contain)
                    }
                }
                delegate: Item {
                    id: rowItem
                    required property string heading
                    required property int position
                    required property string projectName
                    required property string taskName
                    required property string clientName
                    required property string color
                    required property bool billable
                    required property string tooltip
                    readonly property bool isHeading: heading !== ""
                    width: ListView.view.width
                    height: isHeading ? 22 : 38

                    Row {
                        visible: rowItem.isHeading
                        height: 22
                        spacing: 4
                        leftPadding: 6
                        Icon {
                            visible: rowItem.heading === "Recent"
                            anchors.verticalCenter: parent.verticalCenter
                            name: "clock"
                            size: 10
                            color: Theme.faint
                        }
                        UiText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowItem.heading.toUpperCase()
                            font.pixelSize: 10
                            font.letterSpacing: 0.6
                            color: Theme.faint
                        }
                    }
                    Rectangle {
                        objectName: rowItem.isHeading ? "" : "pickerOption" + rowItem.position
                        visible: !rowItem.isHeading
                        readonly property bool active: rowItem.position === picker.model.activePosition
                        anchors.fill: parent
                        radius: 6
                        color: active ? Theme.subtle : "transparent"
                        ToolTip.text: rowItem.tooltip
                        ToolTip.visible: mouse.containsMouse
                        ToolTip.delay: 700
                        MouseArea {
                            id: mouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: picker.model.hover(rowItem.position)
                            onClicked: picker.model.choose(rowItem.position)
                        }
                        ColorDot {
                            id: optionDot
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            tint: rowItem.color
                        }
                        Column {
                            anchors.left: optionDot.right
                            anchors.leftMargin: 8
                            anchors.right: billableMark.left
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            // Plain Text: the size falls between whole pixels.
                            Text {
                                objectName: "pickerOptionProject"
                                width: parent.width
                                text: rowItem.projectName
                                color: Theme.ink
                                elide: Text.ElideRight
                                font.family: Theme.fontFamily
                                font.pointSize: Theme.pointsFor(12.5)
                                font.weight: Font.Medium
                            }
                            Row {
                                spacing: 4
                                width: parent.width
                                UiText {
                                    visible: rowItem.taskName !== ""
                                    text: rowItem.taskName
                                    font.pixelSize: 11
                                    color: Theme.muted
                                }
                                UiText {
                                    objectName: "pickerOptionSeparator"
                                    visible: rowItem.taskName !== ""
                                    text: "·"
                                    font.pixelSize: 11
                                    color: Theme.faint
                                }
                                UiText {
                                    text: rowItem.clientName
                                    font.pixelSize: 11
                                    color: Theme.faint
                                }
                            }
                        }
                        UiText {
                            id: billableMark
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            visible: rowItem.billable
                            text: "Billable"
                            font.pixelSize: 11
                            color: Theme.accentInk
                        }
                    }
                }
            }
        }
    }
}
