// SPDX-License-Identifier: MIT
// The one main action of a screen: accent fill, dark text.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Harkwell.UI

T.Button {
    id: control
    // The key that does the same, named in the tooltip; empty for none.
    property string shortcut: ""
    // Optional symbol shown before the text.
    property string symbol: ""

    font.pixelSize: 15
    font.weight: Font.DemiBold
    leftPadding: 24
    rightPadding: 24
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

    contentItem: Row {
        spacing: 7
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.symbol !== ""
            symbol: control.symbol
            size: 13
            color: AppPalette.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: AppPalette.ink
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 12
        color: control.hovered && control.enabled && !control.down ? Qt.lighter(AppPalette.accent, 1.08) : AppPalette.accent
        opacity: control.down ? 0.8 : 1.0
        FocusRing {
            shown: control.visualFocus
        }
    }

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: control.clicked()
    Accessible.name: Tr.spoken(text)
}
