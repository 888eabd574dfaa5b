// SPDX-License-Identifier: MIT
// One exercise on the home screen: icon, title, description, meta line and arrow.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Harkwell.UI

T.AbstractButton {
    id: card

    required property string categoryID
    required property string title
    required property string description
    required property string meta

    readonly property string symbol: ({
        "single": "music.note",
        "triad": "music.note.list",
        "seventh": "pianokeys",
        "extended": "number",
        "progression": "waveform.path",
        "frequency": "waveform"
    })[categoryID] || "music.note"

    objectName: "category-" + categoryID
    text: Tr.t(title)
    padding: 17
    // Centred vertically when its grid row is taller than its content.
    topPadding: Math.max(padding, (height - implicitContentHeight) / 2)
    bottomPadding: topPadding
    implicitWidth: 218
    implicitHeight: Math.max(156, implicitContentHeight + 2 * padding)
    opacity: down ? 0.85 : 1
    hoverEnabled: true

    contentItem: Column {
        spacing: 11

        SymbolIcon {
            objectName: "category-icon"
            symbol: card.symbol
            size: 24
        }
        StyledText {
            width: parent.width
            text: card.text
            font.pixelSize: AppPalette.title3
            font.weight: Font.Medium
        }
        StyledText {
            width: parent.width
            text: Tr.t(card.description)
            font.pixelSize: AppPalette.caption
            color: AppPalette.muted
        }
        Divider {
            width: parent.width
            strength: 0.25
        }
        RowLayout {
            width: parent.width
            StyledText {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: Tr.t(card.meta)
                font.pixelSize: 10
                color: AppPalette.accent
            }
            StyledText {
                Layout.alignment: Qt.AlignVCenter
                text: "↗"
                font.pixelSize: AppPalette.title3
                color: AppPalette.accent
                Accessible.ignored: true
            }
        }
    }

    background: Rectangle {
        radius: 20
        color: card.hovered ? Qt.lighter(AppPalette.card, 1.18) : AppPalette.card
        border.width: 1
        border.color: AppPalette.withOpacity(AppPalette.accent, card.hovered ? 0.4 : 0.12)
        FocusRing {
            shown: card.visualFocus
        }
    }

    Accessible.role: Accessible.Button
    // A reader's Press does nothing on a Qt 6.4 template control unless handled here.
    Accessible.onPressAction: card.clicked()
    Accessible.name: text
    Accessible.description: Tr.t(description)
}
