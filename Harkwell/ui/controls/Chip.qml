// A choice among a few: filter chips and mode chips. Filled with the accent when selected.
import QtQuick
import QtQuick.Templates as T
import Harkwell.UI

T.AbstractButton {
    id: chip

    property bool selected: false

    font.pixelSize: AppPalette.subheadline
    font.weight: selected ? Font.DemiBold : Font.Normal
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(34, implicitContentHeight + topPadding + bottomPadding)
    opacity: down ? 0.8 : 1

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
        color: chip.selected ? AppPalette.accent : AppPalette.withOpacity(AppPalette.ink, 0.5)
        FocusRing {
            shown: chip.visualFocus
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.selected: selected
}
