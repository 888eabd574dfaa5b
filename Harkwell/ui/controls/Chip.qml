// SPDX-License-Identifier: MIT
// A choice among a few: filter chips and mode chips. Filled with the accent when selected.
import QtQuick
import QtQuick.Templates as T
import Harkwell.UI

// A radio button underneath, because Qt 6.4 reads a template control's role from its type and
// not from Accessible.role; it never checks itself: `selected` follows the model.
T.RadioButton {
    id: chip

    property bool selected: false
    checked: selected
    checkable: false
    autoExclusive: false
    indicator: null
    // Checking makes a radio button checkable, and a click then checks it by itself.
    onToggled: checked = Qt.binding(() => chip.selected)

    font.pixelSize: AppPalette.subheadline
    font.weight: selected ? Font.DemiBold : Font.Normal
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(34, implicitContentHeight + topPadding + bottomPadding)
    opacity: down ? 0.8 : 1
    hoverEnabled: true

    contentItem: Text {
        text: chip.text
        font: chip.font
        color: chip.selected ? AppPalette.ink : AppPalette.accent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: 8
        color: chip.selected ? (chip.hovered ? Qt.lighter(AppPalette.accent, 1.08) : AppPalette.accent)
                             : (chip.hovered ? AppPalette.withOpacity(AppPalette.accent, 0.14)
                                             : AppPalette.withOpacity(AppPalette.ink, 0.5))
        FocusRing {
            shown: chip.visualFocus
        }
    }

    // One choice of several: read as a radio button, checked when selected.
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: chip.clicked()
    Accessible.name: text
    Accessible.checkable: true
}
