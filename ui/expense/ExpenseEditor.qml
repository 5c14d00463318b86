import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../toolkit"
import "../entry"
import "../workitems"
import Wrenfold

// The expense editor over the whole day view, footer included. Every rule is in the view
// model; this lays it out and hands it the keys: Enter in a field or Ctrl+Enter anywhere
// saves, Escape closes, and a paste of a file anywhere takes it as the receipt.
FocusScope {
    id: root
    required property var editor
    objectName: "expenseEditor"
    Accessible.role: Accessible.Dialog
    Accessible.name: root.editor.dialogName

    // Keys of the editor and of each of its fields (a field sees them first).
    function handleKey(event) {
        if (root.editor.pressKey(event.key, event.modifiers)) event.accepted = true
    }
    Keys.onPressed: event => handleKey(event)
    // The field that takes the keyboard, and the error line when it shows, are scrolled into
    // view in the body.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: FocusOrder.reveal(body, focusedItem, 8)
    Keys.onEscapePressed: event => { root.editor.close(); event.accepted = true }
    // The amount takes the keyboard; in a read-only editor, whose fields are disabled, the back
    // button does.
    Component.onCompleted: Qt.callLater(() => (amountField.enabled ? amountField : backButton).forceActiveFocus())
    Connections {
        target: root.editor
        function onFocusAmountRequested() { amountField.forceActiveFocus() }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.popover
        // Clicks stay in the editor.
        MouseArea { anchors.fill: parent; onPressed: mouse => mouse.accepted = true }
    }

    Item {
        id: header
        width: parent.width
        height: 44
        IconButton {
            id: backButton
            objectName: "expenseBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "chevron-left"
            tip: "Back (Esc)"
            Accessible.name: "Back"
            onClicked: root.editor.close()
        }
        UiText {
            objectName: "expenseTitle"
            anchors.left: parent.left
            anchors.leftMargin: 40
            anchors.verticalCenter: parent.verticalCenter
            text: root.editor.title
            font.weight: Font.DemiBold
        }
        UiText {
            objectName: "expenseByline"
            visible: root.editor.existing
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 160)
            horizontalAlignment: Text.AlignRight
            text: root.editor.byline
            font.pixelSize: Theme.smallFontSize
            color: Theme.faint
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
    }

    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        clip: true
        contentHeight: fields.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds


        Column {
            id: fields
            x: 14
            y: 12
            width: body.width - 28
            spacing: 10
            // Each control is disabled on its own: "Open on the web" stays usable in a read-only
            // expense, and a disabled parent would disable it.

            // Why nothing here can change, with a lock, above the fields it explains.
            Row {
                visible: root.editor.readOnlyReason !== ""
                width: parent.width
                spacing: 6
                Icon {
                    id: lockIcon
                    y: 2
                    name: "lock"
                    size: 12
                    color: Theme.muted
                }
                UiText {
                    objectName: "readOnlyReason"
                    width: parent.width - lockIcon.width - parent.spacing
                    wrapMode: Text.WordWrap
                    text: root.editor.readOnlyReason
                    color: Theme.muted
                    font.pixelSize: Theme.smallFontSize + 1
                }
            }

            ProjectPicker {
                enabled: root.editor.controlsEnabled
                width: parent.width
                model: root.editor.picker
                z: 3
                onSearchKeyPressed: event => root.handleKey(event)
            }

            // The linked work item, or the search that links one.
            Rectangle {
                enabled: root.editor.controlsEnabled
                objectName: "linkedWorkItem"
                visible: root.editor.hasLinkedWorkItem
                width: parent.width
                height: 32
                radius: 7
                color: "transparent"
                border.width: 1
                border.color: Theme.line
                WorkItemBadge {
                    id: badge
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    number: root.editor.linkedNumber
                }
                UiText {
                    anchors.left: badge.right
                    anchors.leftMargin: 8
                    anchors.right: unlink.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.editor.linkedTitle
                    ToolTip.text: root.editor.linkedTitle
                    ToolTip.visible: titleHover.containsMouse
                    ToolTip.delay: 600
                    MouseArea { id: titleHover; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                }
                IconButton {
                    id: unlink
                    objectName: "unlinkTask"
                    visible: !root.editor.readOnly
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "x"
                    tip: "Unlink task"
                    onClicked: root.editor.unlinkWorkItem()
                }
            }
            Column {
                enabled: root.editor.controlsEnabled
                visible: !root.editor.hasLinkedWorkItem && !root.editor.readOnly && root.editor.searchAvailable
                width: parent.width
                spacing: 2
                z: 2
                FormField {
                    id: searchField
                    objectName: "workItemSearch"
                    width: parent.width
                    value: root.editor.searchText
                    placeholderText: "Link a task (optional)"
                    Accessible.name: "Link a task (optional)"
                    AccessibleExtra.popup: taskSuggestions
                    AccessibleExtra.popupShown: taskSuggestions.visible
                    onEdited: text => root.editor.searchText = text
                    Keys.onPressed: event => {
                        if (root.editor.searchKey(event.key, event.modifiers)) event.accepted = true
                    }
                    onAccepted: root.editor.save()
                }
                WorkItemSuggestionList {
                    id: taskSuggestions
                    visible: searchField.activeFocus && root.editor.suggestions.count > 0
                    width: parent.width
                    model: root.editor.suggestions
                }
            }

            RowLayout {
                enabled: root.editor.controlsEnabled
                width: parent.width
                spacing: 8
                Column {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 3
                    UiText { text: "Amount"; font.pixelSize: Theme.smallFontSize; color: Theme.muted }
                    FormField {
                        id: amountField
                        objectName: "expenseAmount"
                        width: parent.width
                        monospace: true
                        value: root.editor.amountText
                        placeholderText: root.editor.amountPlaceholder
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        rightPadding: currencyCode.implicitWidth + 14
                        Accessible.name: "Amount"
                        onEdited: text => root.editor.amountText = text
                        onActiveFocusChanged: if (!activeFocus) root.editor.amountLeft()
                        Keys.onPressed: event => root.handleKey(event)
                        onAccepted: root.editor.save()
                        UiText {
                            id: currencyCode
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.editor.currency
                            font.pixelSize: Theme.smallFontSize
                            color: Theme.faint
                        }
                    }
                }
                Column {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 3
                    UiText { text: "Date"; font.pixelSize: Theme.smallFontSize; color: Theme.muted }
                    FormField {
                        objectName: "expenseDate"
                        width: parent.width
                        value: root.editor.date
                        inputMask: "9999-99-99"
                        Accessible.name: "Date"
                        onEdited: text => root.editor.date = text
                        onActiveFocusChanged: if (!activeFocus) root.editor.dateLeft()
                        Keys.onPressed: event => root.handleKey(event)
                        onAccepted: root.editor.save()
                    }
                }
            }

            FormField {
                enabled: root.editor.controlsEnabled
                objectName: "expenseCategory"
                width: parent.width
                value: root.editor.category
                maximumLength: 60
                placeholderText: "Category (travel, meals…)"
                Accessible.name: "Category"
                onEdited: text => root.editor.category = text
                Keys.onPressed: event => root.handleKey(event)
                onAccepted: root.editor.save()
            }
            Flow {
                enabled: root.editor.controlsEnabled
                objectName: "categoryChips"
                visible: !root.editor.readOnly && root.editor.categoryChips.length > 0
                width: parent.width
                spacing: 4
                Repeater {
                    model: root.editor.categoryChips
                    delegate: Button {
                        id: chip
                        required property string modelData
                        objectName: "chip-" + chip.modelData
                        text: chip.modelData
                        implicitHeight: 22
                        leftPadding: 8
                        rightPadding: 8
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        contentItem: UiText {
                            text: chip.text
                            font.pixelSize: Theme.smallFontSize
                            color: chip.hovered || chip.visualFocus ? Theme.ink : Theme.muted
                        }
                        background: Rectangle {
                            radius: 11
                            color: chip.hovered ? Theme.subtle : "transparent"
                            border.width: chip.visualFocus ? 2 : 1
                            border.color: chip.visualFocus ? Theme.accent : Theme.line
                        }
                        onClicked: root.editor.chooseChip(chip.modelData)
                    }
                }
            }

            TextArea {
                id: notesArea
                enabled: root.editor.controlsEnabled
                objectName: "expenseNotes"
                width: parent.width
                implicitHeight: Math.max(56, contentHeight + topPadding + bottomPadding)
                wrapMode: TextEdit.Wrap
                placeholderText: "What was it for?"
                placeholderTextColor: Theme.faint
                color: Theme.ink
                selectByMouse: true
                selectionColor: Theme.accent
                selectedTextColor: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSize
                Accessible.name: "Notes"
                text: root.editor.notes
                onTextChanged: if (text !== root.editor.notes) {
                    root.editor.notes = text
                    if (text !== root.editor.notes) text = root.editor.notes
                }
                Keys.onPressed: event => root.handleKey(event)
                // Tab moves on instead of typing a tab: the notes are no keyboard trap.
                Keys.onTabPressed: event => {
                    notesArea.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                }
                Keys.onBacktabPressed: event => {
                    notesArea.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    event.accepted = true
                }
                background: Rectangle {
                    radius: 7
                    color: notesArea.enabled ? Theme.surface : "transparent"
                    border.width: notesArea.activeFocus ? 2 : 1
                    border.color: notesArea.activeFocus ? Theme.accent : Theme.line
                }
            }

            // Billable: muted and unticked on a non-billable project.
            Item {
                enabled: root.editor.controlsEnabled
                objectName: "billableLine"
                width: parent.width
                height: 24
                opacity: root.editor.billableAllowed ? 1 : 0.6
                ToolTip.text: root.editor.billableTip
                ToolTip.visible: billableHover.containsMouse
                ToolTip.delay: 600
                MouseArea { id: billableHover; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                CheckBox {
                    id: billableBox
                    objectName: "billableBox"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    enabled: root.editor.billableAllowed
                    checked: root.editor.billableChecked
                    text: "Billable"
                    font.pixelSize: Theme.fontSize
                    indicator: Rectangle {
                        x: billableBox.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 16
                        implicitHeight: 16
                        radius: 4
                        color: billableBox.checked ? Theme.accent : Theme.surface
                        border.width: billableBox.visualFocus ? 2 : billableBox.checked ? 0 : 1
                        border.color: billableBox.visualFocus ? Qt.lighter(Theme.accent, 1.3) : Theme.line
                        Icon {
                            anchors.centerIn: parent
                            visible: billableBox.checked
                            name: "check"
                            size: 12
                            color: "white"
                        }
                    }
                    contentItem: UiText {
                        leftPadding: billableBox.indicator.width + 8
                        verticalAlignment: Text.AlignVCenter
                        text: billableBox.text
                    }
                    onToggled: {
                        root.editor.setBillable(checked)
                        checked = Qt.binding(() => root.editor.billableChecked)
                    }
                }
                UiText {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.editor.billableNote
                    font.pixelSize: Theme.smallFontSize
                    color: root.editor.billableAllowed ? Theme.faint : Theme.muted
                }
            }

            // The receipt: the file and its actions, or the button that attaches one.
            Rectangle {
                objectName: "receiptLine"
                visible: root.editor.receiptShown
                width: parent.width
                height: 56
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Theme.line
                Item {
                    id: thumb
                    x: 8
                    width: 40
                    height: 40
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        objectName: "receiptThumbnail"
                        anchors.fill: parent
                        visible: root.editor.receiptThumbnail !== ""
                        source: root.editor.receiptThumbnail
                        fillMode: Image.PreserveAspectCrop
                        smooth: true
                    }
                    Rectangle {
                        objectName: "receiptPdf"
                        anchors.fill: parent
                        visible: root.editor.receiptThumbnail === "" && root.editor.receiptIsPdf
                        radius: 6
                        color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.15)
                        UiText {
                            anchors.centerIn: parent
                            text: "PDF"
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: Theme.danger
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: root.editor.receiptThumbnail === "" && !root.editor.receiptIsPdf
                        radius: 6
                        color: Theme.subtle
                        Icon { anchors.centerIn: parent; name: "file"; size: 18; color: Theme.muted }
                    }
                }
                Column {
                    anchors.left: thumb.right
                    anchors.leftMargin: 10
                    anchors.right: receiptActions.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    UiText {
                        objectName: "receiptName"
                        width: parent.width
                        text: root.editor.receiptName
                        font.weight: Font.Medium
                        elide: Text.ElideMiddle
                    }
                    UiText {
                        objectName: "uploadsWhenSaved"
                        visible: root.editor.receiptIsNew
                        text: "Uploads when you save"
                        font.pixelSize: Theme.smallFontSize
                        color: Theme.faint
                    }
                    UiButton {
                        objectName: "openReceiptOnWeb"
                        visible: !root.editor.receiptIsNew
                        kind: "plain"
                        implicitHeight: 18
                        leftPadding: 0
                        text: "Open on the web"
                        font.pixelSize: Theme.smallFontSize
                        onClicked: root.editor.openReceiptOnWeb()
                    }
                }
                Row {
                    id: receiptActions
                    enabled: root.editor.controlsEnabled
                    visible: !root.editor.readOnly
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    UiButton {
                        objectName: "replaceReceipt"
                        kind: "plain"
                        implicitHeight: 24
                        text: "Replace"
                        font.pixelSize: Theme.smallFontSize
                        onClicked: root.editor.openChooser()
                    }
                    IconButton {
                        objectName: "removeReceipt"
                        iconName: "x"
                        tip: "Remove the receipt"
                        onClicked: root.editor.removeReceipt()
                    }
                }
            }
            Button {
                enabled: root.editor.controlsEnabled
                id: attach
                objectName: "attachReceipt"
                visible: !root.editor.receiptShown && !root.editor.readOnly
                width: parent.width
                implicitHeight: 40
                hoverEnabled: true
                Accessible.name: "Attach receipt"
                onClicked: root.editor.openChooser()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "image-plus"
                            size: 14
                            color: attach.hovered ? Theme.ink : Theme.muted
                        }
                        UiText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Attach receipt"
                            font.weight: Font.Medium
                            color: attach.hovered ? Theme.ink : Theme.muted
                        }
                        UiText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.editor.pasteHint
                            color: Theme.faint
                        }
                    }
                }
                background: Canvas {
                    id: dashes
                    property color stroke: attach.hovered || attach.visualFocus ? Theme.muted : Theme.line
                    onStrokeChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = stroke
                        ctx.lineWidth = 1
                        ctx.setLineDash([4, 3])
                        ctx.beginPath()
                        ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 8, 8)
                        ctx.stroke()
                    }
                }
            }

            UiText {
                id: errorLine
                objectName: "expenseError"
                visible: root.editor.error !== ""
                // After the field's own focus has moved (a save may focus the amount), the
                // column is laid out at once so that the line has its place to scroll to.
                onTextChanged: if (text !== "") Qt.callLater(() => { fields.forceLayout(); FocusOrder.reveal(body, errorLine, 8) })
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.editor.error
                color: Theme.danger
                font.pixelSize: Theme.smallFontSize + 1
            }
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 52
        Rectangle { width: parent.width; height: 1; color: Theme.line }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 12
            spacing: 6
            UiButton {
                objectName: "expenseDelete"
                visible: root.editor.canDelete
                kind: "danger"
                iconName: "trash-2"
                text: root.editor.deleteLabel
                enabled: !root.editor.saving
                onClicked: root.editor.pressDelete()
            }
            Item { Layout.fillWidth: true }
            UiButton {
                objectName: "expenseCancel"
                kind: "plain"
                text: root.editor.closeLabel
                enabled: !root.editor.saving
                onClicked: root.editor.close()
            }
            UiButton {
                id: submit
                objectName: "expenseSubmit"
                visible: !root.editor.readOnly
                kind: "primary"
                implicitWidth: Math.max(110, implicitContentWidth + leftPadding + rightPadding)
                text: root.editor.saving ? "" : root.editor.submitLabel
                enabled: !root.editor.saving
                Accessible.name: root.editor.submitLabel
                onClicked: root.editor.save()
                Icon {
                    objectName: "savingSpinner"
                    visible: root.editor.saving
                    anchors.centerIn: parent
                    name: "loader-circle"
                    size: 16
                    color: "white"
                    RotationAnimator on rotation {
                        running: root.editor.saving
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                    }
                }
            }
        }
    }
}
