import QtQuick
import QtQuick.Controls.Basic
import "../toolkit"
import Wrenfold

// The sign-in screen: the main step, or the second-factor step while a challenge is pending.
// Every rule lives in the view model; this file only lays it out.
Item {
    id: screen
    required property SignInViewModel vm

    // A long message can make the screen taller than the popover: it scrolls, and the control
    // that takes the keyboard is brought into view.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: FocusOrder.reveal(scroller, focusedItem, 8)

    Flickable {
        id: scroller
        objectName: "signInScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, steps.implicitHeight + 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }


        Loader {
            id: steps
            width: scroller.width - 56
            x: 28
            y: Math.max(12, (scroller.contentHeight - implicitHeight) / 2)
            sourceComponent: screen.vm.secondFactor ? secondFactorStep : mainStep
        }
    }

    Component {
        id: mainStep
        // Tight enough that providers, the fields, an error line and both buttons fit the
        // popover without scrolling.
        Column {
            spacing: 10
            Component.onCompleted: emailField.field.forceActiveFocus()

            ProductMark { anchors.horizontalCenter: parent.horizontalCenter }

            Column {
                width: parent.width
                spacing: 4
                UiText {
                    objectName: "signInTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Sign in to your timesheet"
                    font.pixelSize: Theme.titleFontSize
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.3
                }
                UiText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Your timer follows you across devices."
                    color: Theme.muted
                }
            }

            Column {
                width: parent.width
                spacing: 6
                visible: screen.vm.anyProvider
                ProviderButton {
                    objectName: "googleButton"
                    width: parent.width
                    visible: screen.vm.googleOffered
                    logo: "google"
                    text: screen.vm.googleLabel
                    lastUsed: screen.vm.googleLastUsed
                    enabled: screen.vm.busy === ""
                    onClicked: screen.vm.continueWithGoogle()
                }
                ProviderButton {
                    objectName: "appleButton"
                    width: parent.width
                    visible: screen.vm.appleOffered
                    logo: "apple"
                    text: screen.vm.appleLabel
                    lastUsed: screen.vm.appleLastUsed
                    enabled: screen.vm.busy === ""
                    onClicked: screen.vm.continueWithApple()
                }
                Row {
                    width: parent.width
                    height: 16
                    Rectangle {
                        width: (parent.width - divider.width) / 2
                        height: 1
                        color: Theme.line
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    UiText {
                        id: divider
                        text: " or with email "
                        color: Theme.faint
                        font.pixelSize: Theme.smallFontSize
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        width: (parent.width - divider.width) / 2
                        height: 1
                        color: Theme.line
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }

            UiText {
                objectName: "emailLastUsed"
                visible: screen.vm.emailLastUsed
                text: "Last used: email and password"
                color: Theme.accentInk
                font.pixelSize: Theme.smallFontSize
            }

            Column {
                width: parent.width
                spacing: 6
                UiTextField {
                    id: emailField
                    width: parent.width
                    fieldObjectName: "emailField"
                    label: "Email"
                    required: screen.vm.fieldsRequired
                    value: screen.vm.email
                    field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    onEdited: (text) => screen.vm.email = text
                    onAccepted: screen.vm.submitPassword()
                }
                UiTextField {
                    width: parent.width
                    fieldObjectName: "passwordField"
                    label: "Password"
                    required: screen.vm.fieldsRequired
                    value: screen.vm.password
                    field.echoMode: TextInput.Password
                    onEdited: (text) => screen.vm.password = text
                    onAccepted: screen.vm.submitPassword()
                }
                UiTextField {
                    width: parent.width
                    fieldObjectName: "serverField"
                    label: "Server"
                    required: true
                    value: screen.vm.serverText
                    field.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                    onEdited: (text) => screen.vm.serverText = text
                    onAccepted: screen.vm.submitPassword()
                }
            }

            ErrorLine { width: parent.width; text: screen.vm.error }

            Column {
                width: parent.width
                spacing: 2
                UiButton {
                    objectName: "signInButton"
                    width: parent.width
                    kind: "primary"
                    text: screen.vm.signInLabel
                    enabled: screen.vm.signInEnabled
                    onClicked: screen.vm.submitPassword()
                }
                UiButton {
                    objectName: "ssoButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "plain"
                    text: screen.vm.ssoLabel
                    enabled: screen.vm.busy === ""
                    onClicked: screen.vm.signInWithSso()
                }
                // While the browser has the sign-in, a way back to the other ways in.
                UiButton {
                    objectName: "cancelBrowserButton"
                    visible: screen.vm.browserWaiting
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "plain"
                    text: "Cancel"
                    onClicked: screen.vm.cancelBrowserSignIn()
                }
            }
        }
    }

    Component {
        id: secondFactorStep
        Column {
            spacing: 16

            ProductMark { anchors.horizontalCenter: parent.horizontalCenter }

            Column {
                width: parent.width
                spacing: 4
                UiText {
                    objectName: "secondFactorTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Two-factor authentication"
                    font.pixelSize: Theme.titleFontSize
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.3
                }
                UiText {
                    objectName: "secondFactorHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screen.vm.secondFactorHint
                    color: Theme.muted
                }
            }

            // A fresh field for each mode, so the keypad and autofill hints start over.
            Loader {
                width: parent.width
                sourceComponent: screen.vm.backupMode ? backupField : appField
            }
            Component {
                id: appField
                CodeField { placeholder: "123456"; field.inputMethodHints: Qt.ImhDigitsOnly }
            }
            Component {
                id: backupField
                CodeField { placeholder: "xxxxx-xxxxx"; field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData }
            }

            ErrorLine { width: parent.width; text: screen.vm.error }

            Column {
                width: parent.width
                spacing: 6
                UiButton {
                    objectName: "verifyButton"
                    width: parent.width
                    kind: "primary"
                    text: screen.vm.verifyLabel
                    enabled: screen.vm.verifyEnabled
                    onClicked: screen.vm.submitCode()
                }
                UiButton {
                    objectName: "switchModeButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "plain"
                    text: screen.vm.switchModeLabel
                    onClicked: screen.vm.toggleBackupMode()
                }
                UiButton {
                    objectName: "backButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "plain"
                    text: "Back to sign-in"
                    onClicked: screen.vm.backToSignIn()
                }
            }
        }
    }

    component CodeField: UiTextField {
        width: parent ? parent.width : 0
        fieldObjectName: "codeField"
        label: screen.vm.codeLabel
        monospace: true
        value: screen.vm.code
        field.horizontalAlignment: TextInput.AlignHCenter
        onEdited: (text) => screen.vm.editCode(text)
        onAccepted: if (screen.vm.verifyEnabled) screen.vm.submitCode()
        Component.onCompleted: field.forceActiveFocus()
    }

    component ErrorLine: UiText {
        id: errorLine
        objectName: "errorText"
        visible: text !== ""
        color: Theme.danger
        // Breaks inside a long word too (paths and addresses in keychain messages).
        wrapMode: Text.Wrap
        onTextChanged: if (text !== "") Qt.callLater(() => FocusOrder.reveal(scroller, errorLine, 8))
        horizontalAlignment: Text.AlignHCenter
    }
}
