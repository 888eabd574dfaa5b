// SPDX-License-Identifier: MIT
// One filter in the filter menu's list, with its group's heading above it when it opens the
// group. Pressing the heading chooses nothing.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Harkwell.UI

T.ItemDelegate {
    id: row

    required property int index
    required property var modelData

    // "major" or "minor" for a filter of one or all keys of that kind, "" for the rest.
    property string group
    property bool opensGroup: false
    property string heading
    property bool chosen: false

    readonly property real headingHeight: opensGroup ? headingText.implicitHeight + 14 : 0

    objectName: "filter-item-" + modelData.id
    width: ListView.view ? ListView.view.width : implicitWidth
    text: Tr.t(modelData.label)
    font.pixelSize: AppPalette.subheadline
    font.weight: chosen ? Font.DemiBold : Font.Normal
    topInset: headingHeight
    topPadding: headingHeight + 7
    bottomPadding: 7
    leftPadding: group === "" ? 12 : 22
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: headingHeight + Math.max(32, implicitContentHeight + 14)

    contentItem: RowLayout {
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: row.text
            font: row.font
            color: row.chosen ? AppPalette.accent : AppPalette.text
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            visible: row.chosen
            symbol: "checkmark"
            size: 13
        }
    }

    background: Rectangle {
        radius: 8
        color: row.highlighted || row.down
               ? AppPalette.withOpacity(AppPalette.accent, 0.14)
               : (row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent")
    }

    StyledText {
        id: headingText
        objectName: "filter-heading-" + row.group
        x: 12
        y: 10
        visible: row.opensGroup
        text: row.heading
        font.pixelSize: AppPalette.caption2
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: AppPalette.muted
        Accessible.role: Accessible.Heading
    }
    // A heading is not part of the item below it: presses on it choose nothing.
    MouseArea {
        width: parent.width
        height: row.headingHeight
        visible: row.opensGroup
        acceptedButtons: Qt.AllButtons
    }

    // Readers follow the highlight through the open list.
    onHighlightedChanged: {
        if (highlighted)
            ScreenReader.focusMoved(row)
    }
    Accessible.onPressAction: row.clicked()
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: chosen
    Accessible.selected: chosen
}
