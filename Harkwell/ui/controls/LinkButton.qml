// SPDX-License-Identifier: MIT
// A web link in the tint colour, opened in the user's browser.
import QtQuick
import QtQuick.Templates as T
import Harkwell.UI

T.AbstractButton {
    id: link

    property string address

    font.pixelSize: AppPalette.body
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    hoverEnabled: true

    background: Rectangle {
        radius: 4
        color: "transparent"
        FocusRing {
            shown: link.visualFocus
        }
    }

    contentItem: Text {
        text: link.text
        font.pixelSize: link.font.pixelSize
        font.underline: link.hovered
        color: AppPalette.accent
        opacity: link.down ? 0.7 : 1
        Accessible.ignored: true
    }

    onClicked: Qt.openUrlExternally(address)

    Accessible.role: Accessible.Link
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: link.clicked()
    Accessible.name: text
    Accessible.description: address
}
