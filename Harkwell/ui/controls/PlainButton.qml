// SPDX-License-Identifier: MIT
// A button without chrome of its own: just its text, dimmed while pressed.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Harkwell.UI

T.Button {
    id: control
    // The key that does the same, named in the tooltip; empty for none.
    property string shortcut: ""

    font.pixelSize: AppPalette.body
    padding: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? (down ? 0.6 : 1) : 0.45

    background: Rectangle {
        radius: 6
        color: control.hovered && control.enabled ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        FocusRing {
            shown: control.visualFocus
        }
    }

    hoverEnabled: true
    ToolTip.text: Tr.shortcutTip(shortcut)
    // Gone with the button: a hidden or disabled button keeps no hover.
    ToolTip.visible: hovered && enabled && visible && shortcut !== ""
    ToolTip.delay: 600

    contentItem: Text {
        text: control.text
        font: control.font
        color: AppPalette.text
        Accessible.ignored: true
    }

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: control.clicked()
    Accessible.name: Tr.spoken(text)
}
