// SPDX-License-Identifier: MIT
// One level of a graded exercise: its name and what it asks, chosen like a filter chip.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Harkwell.UI

// A radio button underneath, as Chip is, so that a reader says which level is chosen.
T.RadioButton {
    id: level

    property bool selected: false
    property string description: ""
    property bool compact: false
    // ↑ and ↓ ask for the level above or below (-1 or 1).
    signal stepped(int delta)

    checked: selected
    checkable: false
    autoExclusive: false
    indicator: null
    onToggled: checked = Qt.binding(() => level.selected)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 10
    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    opacity: down ? 0.8 : 1

    Keys.onUpPressed: stepped(-1)
    Keys.onDownPressed: stepped(1)

    contentItem: ColumnLayout {
        spacing: 2
        Text {
            objectName: "level-label"
            Layout.fillWidth: true
            text: level.text
            color: level.selected ? AppPalette.ink : AppPalette.text
            font.pixelSize: level.compact ? 13 : AppPalette.subheadline
            font.weight: level.selected ? Font.DemiBold : Font.Medium
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Text {
            objectName: "level-description"
            Layout.fillWidth: true
            visible: text !== ""
            text: level.description
            color: level.selected ? AppPalette.withOpacity(AppPalette.ink, 0.8) : AppPalette.muted
            font.pixelSize: AppPalette.caption
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 10
        color: level.selected ? (level.hovered ? Qt.lighter(AppPalette.accent, 1.08) : AppPalette.accent)
                              : (level.hovered ? AppPalette.withOpacity(AppPalette.accent, 0.14)
                                               : Qt.rgba(1, 1, 1, 0.035))
        border.width: 1
        border.color: level.selected ? AppPalette.accent : Qt.rgba(1, 1, 1, 0.1)
        FocusRing {
            shown: level.visualFocus
        }
    }

    Accessible.onPressAction: level.clicked()
    Accessible.name: text
    Accessible.description: description
    Accessible.checkable: true
}
