// SPDX-License-Identifier: MIT
// Secondary actions: a faint fill and a thin accent outline, text in the default colour.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Harkwell.UI

T.Button {
    id: control
    // The key that does the same, named in the tooltip; empty for none.
    property string shortcut: ""

    font.pixelSize: 13
    font.weight: Font.Normal
    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45

    hoverEnabled: true
    ToolTip.text: Tr.shortcutTip(shortcut)
    // Gone with the button: a hidden or disabled button keeps no hover.
    ToolTip.visible: hovered && enabled && visible && shortcut !== ""
    ToolTip.delay: 600

    contentItem: Text {
        text: control.text
        font: control.font
        color: AppPalette.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: 12
        color: Qt.rgba(1, 1, 1, control.down ? 0.12 : (control.hovered && control.enabled ? 0.08 : 0.04))
        border.width: 1
        border.color: AppPalette.withOpacity(AppPalette.accent, control.hovered && control.enabled ? 0.4 : 0.2)
        FocusRing {
            shown: control.visualFocus
        }
    }

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: control.clicked()
    Accessible.name: Tr.spoken(text)
}
