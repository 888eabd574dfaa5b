// SPDX-License-Identifier: MIT
// The header's settings button: gear and label, or the gear alone where space is short.
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Harkwell.UI

T.AbstractButton {
    id: button

    property bool iconOnly: false
    // Shown on hover; also the accessible name, so the gear alone still says what it is.
    readonly property string tip: Tr.t("设置")

    text: tip
    font.pixelSize: AppPalette.subheadline
    font.weight: Font.Medium
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    implicitWidth: Math.max(34, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(34, implicitContentHeight + topPadding + bottomPadding)
    opacity: down ? 0.75 : 1

    contentItem: Row {
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "gearshape"
            size: 15
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.iconOnly
            text: button.text
            font: button.font
            color: AppPalette.text
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 8
        color: button.hovered ? Qt.lighter(AppPalette.card, 1.3) : AppPalette.card
        FocusRing {
            shown: button.visualFocus
        }
    }

    ToolTip.text: tip + " · Ctrl+,"
    ToolTip.visible: hovered && visible
    ToolTip.delay: 600

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: button.clicked()
    Accessible.name: tip
}
